#include "app/FolderWatcher.h"

#include "transfer/JobFilePool.h"
#include "values/FolderEntry.h"

#include <asio/post.hpp>

#include <QDir>

namespace quorvel {

namespace {

asio::awaitable<void> runLoop(std::shared_ptr<FolderWatchLoop> loop)
{
    co_await loop->run();
}

} // namespace

FolderWatcher::FolderWatcher(EngineBridge& bridge, QString folder, FolderWatchTimings timings, QObject* parent)
    : QObject(parent), folder_(QDir(folder).absolutePath())
{
    FolderListing listing{[folder = folder_] { return FolderEntry::list(folder); },
        [files = bridge.network().files()](FolderLister list) { return runOnFilePool(files, std::move(list)); }};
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
            loop_ = std::make_shared<FolderWatchLoop>(
                relay.executor(), folder_, timings, std::move(listing), std::move(events));
            executor_ = relay.executor();
            return runLoop(loop_);
        },
        [](const std::exception_ptr&) {});
    connect(&notices_, &QFileSystemWatcher::directoryChanged, this,
        [loop = loop_, executor = executor_] { asio::post(executor, [loop] { loop->listNow(); }); });
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::listed(bool readable)
{
    // The watch ends when the folder goes away; it comes back with the folder.
    if (readable && !notices_.directories().contains(folder_)) {
        notices_.addPath(folder_);
    }
    if (readable_ != readable) {
        readable_ = readable;
        emit readableChanged(readable_);
    }
}

} // namespace quorvel
