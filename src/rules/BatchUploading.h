#pragma once

#include "rules/UploadBatch.h"
#include "values/JobFile.h"
#include "values/TaskHandle.h"
#include "values/TransferProgress.h"
#include "values/UploadNotice.h"

#include <QtGlobal>

#include <chrono>
#include <exception>
#include <functional>

namespace quorvel {

// How one file of a batch ended.
struct BatchFileEnd {
    qsizetype index = 0;
    JobFile file;
    // Null when the machine has the whole file.
    std::exception_ptr error;
    // What the machine had been sent by the end: the file's size once it arrived.
    qint64 bytesSent = 0;
    std::chrono::duration<double> elapsed{0};
};

// How a whole batch ended.
struct BatchEnd {
    UploadOutcome outcome;
    // The first file that did not arrive: the one that failed or was cut short, or the next one
    // when the cancel came between two files; the batch's count once every file arrived.
    qsizetype stoppedAt = 0;
    // What ended the file at stoppedAt; null when every file arrived or the cancel came between files.
    std::exception_ptr error;
};

// What a batch tells while it runs.
struct BatchReports {
    std::function<void(const TransferProgress&)> progress;
    // Before the next file starts.
    std::function<void(const BatchFileEnd&)> fileEnded;
};

// Sends the files of a batch to its machine one after another, as UploadBatch rules: one failure
// ends it, the files after it are not sent. The reports come in order, then onEnd once. The
// handle's cancel() is the user's cancel: the file on its way stops as a cancelled upload does,
// or the next one is not started, and the batch ends cancelled. Destroying the handle stops the
// batch the same way, and nothing is reported after that.
// The model is given the service that delivers every report on the UI thread.
class BatchUploading {
public:
    virtual ~BatchUploading() = default;
    [[nodiscard]] virtual TaskHandlePtr upload(
        UploadBatch batch, BatchReports reports, std::function<void(const BatchEnd&)> onEnd)
        = 0;
};

} // namespace quorvel
