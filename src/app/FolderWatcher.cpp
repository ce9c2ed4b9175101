/*
 * Keeps a cycle of folder listings going: change notices and two timers ask for one, a pool thread
 * reads the folder, and the result comes back to the UI thread, where the scan picks the files to
 * report. At most one listing runs at a time.
 */
#include "app/FolderWatcher.h"

#include <QDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

namespace quorvel {

FolderWatcher::FolderWatcher(QString folder, FolderWatchTimings timings, QObject* parent)
    : QObject(parent), folder_(QDir(folder).absolutePath()), timings_(timings)
{
    connect(&notices_, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::requestListing);
    rescanTimer_.setInterval(timings_.rescanInterval);
    connect(&rescanTimer_, &QTimer::timeout, this, &FolderWatcher::requestListing);
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &FolderWatcher::requestListing);
    rescanTimer_.start();
    // The result arrives through the event loop, so the creator can still connect to the signals
    // after construction.
    requestListing();
}

FolderWatcher::~FolderWatcher()
{
    // A listing still running on the worker finds nobody to tell.
    delivery_.stop();
}

void FolderWatcher::requestListing()
{
    // Requests made during a listing merge into one: three change notices while it runs cause a
    // single further listing, which sees all three changes.
    if (listing_) {
        listAgain_ = true;
        return;
    }
    listing_ = true;
    using Listed = std::function<void(WatchedFolderScan::TimePoint, std::optional<QList<FolderEntry>>)>;
    const Listed deliver = delivery_.wrap(
        Listed([this](WatchedFolderScan::TimePoint listedAt, const std::optional<QList<FolderEntry>>& entries) {
            takeListing(listedAt, entries);
        }));
    // The worker gets a copy of the folder path and never touches this object directly, since the
    // watcher may be destroyed while the listing runs.
    QThreadPool::globalInstance()->start([folder = folder_, deliver] {
        // The time before the listing, so that a file counts as settled no earlier than it is.
        const auto listedAt = std::chrono::steady_clock::now();
        deliver(listedAt, FolderEntry::list(folder));
    });
}

void FolderWatcher::takeListing(WatchedFolderScan::TimePoint listedAt, const std::optional<QList<FolderEntry>>& entries)
{
    listing_ = false;
    setReadable(entries.has_value());
    if (entries) {
        // The watch ends when the folder goes away; it comes back with the folder.
        if (!notices_.directories().contains(folder_)) {
            notices_.addPath(folder_);
        }
        // The first listing that works becomes the baseline and reports no file; later ones are
        // compared with it.
        if (!scan_) {
            scan_.emplace(*entries, timings_.settleTime);
            emit watching();
        } else {
            const QDir dir(folder_);
            for (const FolderEntry& entry : scan_->update(*entries, listedAt)) {
                emit fileReady(dir.filePath(entry.name));
            }
        }
        scheduleSettleCheck();
    }
    // Checked after a failed listing too, so a request that came in meanwhile is not lost.
    if (listAgain_) {
        listAgain_ = false;
        requestListing();
    }
}

void FolderWatcher::scheduleSettleCheck()
{
    const std::optional<WatchedFolderScan::TimePoint> due = scan_ ? scan_->nextSettleTime() : std::nullopt;
    if (!due) {
        settleTimer_.stop();
        return;
    }
    // Rounded up, because a timer that fires early would list the folder before the file is due:
    // 0.4 ms left becomes 1 ms. A time already past becomes 0, which lists again at the next turn
    // of the event loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    settleTimer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void FolderWatcher::setReadable(bool readable)
{
    // readable_ starts as true, so a first listing that fails is announced and one that works is
    // not.
    if (readable_ == readable) {
        return;
    }
    readable_ = readable;
    emit readableChanged(readable_);
}

} // namespace quorvel
