#include "app/FolderWatchService.h"

#include "app/FolderWatcher.h"

namespace quorvel {

namespace {

class WatchHandle final : public TaskHandle {
public:
    explicit WatchHandle(std::unique_ptr<FolderWatcher> watcher) : watcher_(std::move(watcher)) { }
    void cancel() override { watcher_.reset(); }

private:
    std::unique_ptr<FolderWatcher> watcher_;
};

} // namespace

TaskHandlePtr FolderWatchService::watch(const QString& folder, std::function<void(const QString& path)> onReady)
{
    auto watcher = std::make_unique<FolderWatcher>(*bridge_, folder, timings_);
    QObject::connect(watcher.get(), &FolderWatcher::fileReady, watcher.get(), std::move(onReady));
    if (onWatching_) {
        QObject::connect(watcher.get(), &FolderWatcher::watching, watcher.get(), onWatching_);
    }
    return std::make_unique<WatchHandle>(std::move(watcher));
}

} // namespace quorvel
