#pragma once

#include "rules/UploadBatch.h"
#include "values/TaskHandle.h"
#include "values/TransferProgress.h"

#include <QString>

#include <optional>
#include <utility>

namespace quorvel {

// One machine's part of an upload: its batch of files, its latest progress and how it ended.
// Several of them run side by side when the files go to several machines at once.
struct MachineTransfer {
    // waiting: a watched file whose machine did not take the connection waits for it, no end of
    // its own to tell.
    enum class End { running, arrived, failed, cancelled, waiting };

    explicit MachineTransfer(UploadBatch files) : batch(std::move(files)) { }

    [[nodiscard]] bool isRunning() const { return end == End::running; }
    // Ended before every file arrived.
    [[nodiscard]] bool hasRest() const { return !isRunning() && end != End::waiting && !batch.allArrived(); }

    UploadBatch batch;
    std::optional<TransferProgress> progress;
    End end = End::running;
    // The full account once it ended otherwise than with every file arrived: why, what arrived,
    // what was not sent.
    std::optional<QString> account;
    TaskHandlePtr task;
};

} // namespace quorvel
