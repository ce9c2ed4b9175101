#pragma once

#include "app/EngineBridge.h"
#include "values/FolderWatchTimings.h"
#include "values/FolderWatching.h"

#include <functional>
#include <memory>

namespace quorvel {

// Watches folders with a FolderWatcher each, listing them on the file pool; the handle owns its
// watcher.
class FolderWatchService final : public FolderWatching {
public:
    // onWatching: once a watch has taken in what its folder held at the start (for tests).
    explicit FolderWatchService(
        std::shared_ptr<EngineBridge> bridge, FolderWatchTimings timings = {}, std::function<void()> onWatching = {})
        : bridge_(std::move(bridge)), timings_(timings), onWatching_(std::move(onWatching))
    { }

    [[nodiscard]] TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady) override;

private:
    std::shared_ptr<EngineBridge> bridge_;
    FolderWatchTimings timings_;
    std::function<void()> onWatching_;
};

} // namespace quorvel
