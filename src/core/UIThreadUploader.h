#pragma once

#include "core/FileUploading.h"

#include <memory>

namespace quorvel {

// An uploader whose callbacks arrive on the UI thread, over one that calls back on another.
class UIThreadUploader final : public FileUploading {
public:
    // keepAlive outlives inner and every handle (the network thread inner runs on).
    UIThreadUploader(std::shared_ptr<FileUploading> inner, std::shared_ptr<void> keepAlive);
    ~UIThreadUploader() override;

    [[nodiscard]] TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress,
        std::function<void(std::exception_ptr)> onEnd) override;
    void cancel() override;

private:
    std::shared_ptr<void> keepAlive_;
    std::shared_ptr<FileUploading> inner_;
};

} // namespace quorvel
