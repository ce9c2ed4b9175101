#pragma once

#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/TaskHandle.h"
#include "values/TransferProgress.h"

#include <exception>
#include <functional>

namespace quorvel {

// Copies one job file to one machine: onProgress for each value, then onEnd once (nullptr when
// the machine has the whole file). The handle's cancel() is the user's cancel: the upload stops
// at its next wait, tells the machine as its phase asks, and onEnd gets UploadError::cancelled().
// Destroying the handle stops the upload the same way, and no callback runs after that.
// The model is given the service that delivers every callback on the UI thread.
class FileUploading {
public:
    virtual ~FileUploading() = default;
    [[nodiscard]] virtual TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd)
        = 0;
};

} // namespace quorvel
