#pragma once

#include "values/FolderWatchTimings.h"
#include "values/TaskHandle.h"

#include <QString>

#include <chrono>
#include <functional>

namespace quorvel {

// Watches a folder for job files to upload: onReady gets the absolute path of each job file that
// appeared in it or was replaced after watching began, once it has stopped changing. What the
// folder held at the start is never reported. Calls back on the UI thread, never after the handle
// was cancelled or destroyed.
class FolderWatching {
public:
    virtual ~FolderWatching() = default;
    [[nodiscard]] virtual TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady)
        = 0;
    // The same; onReadable hears whether the folder can be read each time that changes (it
    // counts as readable at the start).
    [[nodiscard]] virtual TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady,
        std::function<void(bool readable)> onReadable)
    {
        (void)onReadable;
        return watch(folder, std::move(onReady));
    }

    // The pauses of the watches, with the settle time of those made from now on.
    [[nodiscard]] virtual FolderWatchTimings timings() const { return timings_; }
    void setTimings(const FolderWatchTimings& timings) { timings_ = timings; }
    // Also for the watches running.
    virtual void setSettleTime(std::chrono::milliseconds time) { timings_.settleTime = time; }

protected:
    FolderWatchTimings timings_;
};

} // namespace quorvel
