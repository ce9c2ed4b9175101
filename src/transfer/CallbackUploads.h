#pragma once

#include "base/Logger.h"
#include "link/StrandTask.h"
#include "transfer/CncFileUploader.h"
#include "transfer/JobFilePool.h"
#include "values/FileUploading.h"
#include "values/JobFilePreparing.h"

#include <asio/io_context.hpp>

#include <memory>
#include <mutex>

namespace quorvel {

// The uploader behind the callback interface that the desktop's model and the terminal still
// use: each upload runs on a strand of its own of `context`, its callbacks on that strand; the
// handle is the consumer's side (no callback after its cancel), cancel() the user's cancel of the
// latest upload (its onEnd gets UploadError::cancelled()).
class CallbackFileUploader final : public FileUploading {
public:
    CallbackFileUploader(asio::io_context& context, std::shared_ptr<JobFilePool> files, std::shared_ptr<Logger> logger,
        UploadTimings timings = {});

    [[nodiscard]] TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress,
        std::function<void(std::exception_ptr)> onEnd) override;
    void cancel();

private:
    asio::io_context& context_;
    const CncFileUploader uploader_;
    std::mutex mutex_;
    // Guarded by mutex_: the latest upload.
    std::shared_ptr<StrandTask> running_;
};

// The early preparation of a chosen file behind its callback interface: onEnd on a strand of
// `context`.
class CallbackFilePreparer final : public JobFilePreparing {
public:
    CallbackFilePreparer(asio::io_context& context, std::shared_ptr<JobFilePool> files);

    [[nodiscard]] TaskHandlePtr prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd) override;

private:
    asio::io_context& context_;
    const std::shared_ptr<JobFilePool> files_;
};

} // namespace quorvel
