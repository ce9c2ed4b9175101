#pragma once

#include "app/EngineBridge.h"
#include "values/FolderWatchTimings.h"
#include "values/FolderWatching.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace quorvel {

class FolderWatcher;

// Watches folders with a FolderWatcher each, listing them on the file pool; the handle owns its
// watcher.
class FolderWatchService final : public FolderWatching {
public:
    // onWatching: once a watch has taken in what its folder held at the start (for tests).
    explicit FolderWatchService(
        std::shared_ptr<EngineBridge> bridge, FolderWatchTimings timings = {}, std::function<void()> onWatching = {})
        : bridge_(std::move(bridge)), onWatching_(std::move(onWatching))
    {
        timings_ = timings;
    }

    [[nodiscard]] TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady) override;
    [[nodiscard]] TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady,
        std::function<void(bool readable)> onReadable) override;
    void setSettleTime(std::chrono::milliseconds time) override;

private:
    std::shared_ptr<EngineBridge> bridge_;
    std::function<void()> onWatching_;
    // The watchers of the handles not yet cancelled.
    QList<QPointer<FolderWatcher>> watchers_;
};

} // namespace quorvel
