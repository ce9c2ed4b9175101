#pragma once

#include "values/FolderWatchTimings.h"
#include "values/FolderWatching.h"

namespace quorvel {

// Watches folders with a FolderWatcher each, on the UI thread; the handle owns its watcher.
class FolderWatchService final : public FolderWatching {
public:
    explicit FolderWatchService(FolderWatchTimings timings = {}) : timings_(timings) { }

    [[nodiscard]] TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady) override;

private:
    FolderWatchTimings timings_;
};

} // namespace quorvel
