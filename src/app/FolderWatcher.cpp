/*
 * Runs a FolderWatchLoop as a coroutine on the bridge and turns its events into Qt signals. The
 * relay carries each event to the UI thread, where readable_ is read and changed. Settings go the
 * other way, posted to the loop's executor.
 */
#include "app/FolderWatcher.h"

#include "batch/InotifyFolderNotices.h"
#include "transfer/JobFilePool.h"
#include "values/FolderEntry.h"

#include <asio/post.hpp>

#include <QDir>

namespace quorvel {

namespace {

// Taking the pointer by value keeps the loop alive in the coroutine's frame until run() has
// finished.
asio::awaitable<void> runLoop(std::shared_ptr<FolderWatchLoop> loop)
{
    co_await loop->run();
}

} // namespace

FolderWatcher::FolderWatcher(EngineBridge& bridge, QString folder, FolderWatchTimings timings, QObject* parent)
    : QObject(parent), folder_(QDir(folder).absolutePath())
{
    FolderListing listing = FolderListing::onDisk(folder_,
        [files = bridge.network().files()](FolderLister list) { return runOnFilePool(files, std::move(list)); });
    run_ = bridge.run(
        [&](const EngineBridge::Relay& relay) {
            FolderWatchEvents events{
                relay(std::function<void()>([this] {
                    listed(true);
                    emit watching();
                })),
                relay(std::function<void(const QString&)>([this](const QString& path) { emit fileReady(path); })),
                relay(std::function<void(bool)>([this](bool readable) { listed(readable); })),
            };
            loop_ = std::make_shared<FolderWatchLoop>(relay.executor(), folder_, timings, std::move(listing),
                std::move(events), InotifyFolderNotices::make(relay.executor()));
            executor_ = relay.executor();
            return runLoop(loop_);
        },
        [](const std::exception_ptr&) {});
}

// run_ is declared last and so destroyed first, while the members its callbacks use still exist.
FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::setSettleTime(std::chrono::milliseconds time)
{
    // The posted call shares ownership of the loop, so it stays valid even if the watcher is
    // deleted before it runs.
    asio::post(executor_, [loop = loop_, time] { loop->setSettleTime(time); });
}

// Reports changes only: as readable_ starts true, a first listing that works emits nothing, and a
// first failure emits false.
void FolderWatcher::listed(bool readable)
{
    if (readable_ != readable) {
        readable_ = readable;
        emit readableChanged(readable_);
    }
}

} // namespace quorvel
