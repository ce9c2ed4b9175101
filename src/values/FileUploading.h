#pragma once

#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/TaskHandle.h"
#include "values/TransferProgress.h"

#include <exception>
#include <functional>
#include <memory>

namespace quorvel {

// Copies one job file to one machine: onProgress for each value, then onEnd once (nullptr when
// the machine has the whole file). Neither runs after the handle was cancelled or destroyed;
// cancelling the handle stops the upload (the consumer went away).
// The engine's implementation calls back on the network thread; the model is given the adapter
// that re-delivers every callback on the UI thread.
class FileUploading {
public:
    virtual ~FileUploading() = default;
    [[nodiscard]] virtual TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd)
        = 0;
    // Asks the running upload to stop; its onEnd then gets UploadError::cancelled().
    // Returns at once; safe from any thread, before, during or after an upload.
    virtual void cancel() = 0;
};

// Makes a fresh uploader for every upload; may be called from any thread.
using UploaderFactory = std::function<std::shared_ptr<FileUploading>()>;

} // namespace quorvel
