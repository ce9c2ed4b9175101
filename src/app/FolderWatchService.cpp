/*
 * Each watch call builds a FolderWatcher, connects its signals to the caller's callbacks and gives
 * it away inside the returned handle. The service keeps only weak pointers, through which a new
 * settle time reaches the watches still running. A pointer turns null by itself when its handle is
 * cancelled or destroyed.
 */
#include "app/FolderWatchService.h"

#include "app/FolderWatcher.h"

namespace quorvel {

namespace {

class WatchHandle final : public TaskHandle {
public:
    explicit WatchHandle(std::unique_ptr<FolderWatcher> watcher) : watcher_(std::move(watcher)) { }
    // Deleting the watcher ends its connections too; a second cancel finds null and does nothing.
    void cancel() override { watcher_.reset(); }

private:
    std::unique_ptr<FolderWatcher> watcher_;
};

} // namespace

TaskHandlePtr FolderWatchService::watch(const QString& folder, std::function<void(const QString& path)> onReady)
{
    return watch(folder, std::move(onReady), {});
}

TaskHandlePtr FolderWatchService::watch(const QString& folder, std::function<void(const QString& path)> onReady,
    std::function<void(bool readable)> onReadable)
{
    auto watcher = std::make_unique<FolderWatcher>(*bridge_, folder, timings_);
    QObject::connect(watcher.get(), &FolderWatcher::fileReady, watcher.get(), std::move(onReady));
    if (onReadable) {
        QObject::connect(watcher.get(), &FolderWatcher::readableChanged, watcher.get(), std::move(onReadable));
    }
    // Entries of watches already gone are dropped on each new watch, so the list does not grow
    // with them.
    watchers_.removeIf([](const QPointer<FolderWatcher>& watcher) { return watcher.isNull(); });
    watchers_.append(watcher.get());
    if (onWatching_) {
        QObject::connect(watcher.get(), &FolderWatcher::watching, watcher.get(), onWatching_);
    }
    return std::make_unique<WatchHandle>(std::move(watcher));
}

void FolderWatchService::setSettleTime(std::chrono::milliseconds time)
{
    FolderWatching::setSettleTime(time);
    for (const QPointer<FolderWatcher>& watcher : watchers_) {
        if (watcher) {
            watcher->setSettleTime(time);
        }
    }
}

} // namespace quorvel
