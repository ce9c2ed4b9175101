/*
 * Runs one coroutine that alternates between work and waiting: run() lists the folder or looks at
 * single files, asks nextDue() for the next moment and waits for it. Both kinds of work feed
 * scan_, and tellReady() passes on the files it returns. Notices gather in closed_ during a wait
 * and are used up in the next round. The members have no lock and belong to the loop's executor,
 * so blocking work goes through listing_.run with its own copies of what it needs. Cancellation is
 * tested after that work and after each wait.
 */
#include "batch/FolderWatchLoop.h"

#include "base/Logger.h"
#include "base/NetworkFileSystem.h"
#include "rules/WatchedFolderScan.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <system_error>
#include <utility>

namespace quorvel {

FolderWatchLoop::FolderWatchLoop(asio::any_io_executor executor, const QString& folder, FolderWatchTimings timings,
    FolderListing listing, FolderWatchEvents events, std::unique_ptr<FolderNotices> notices, FolderWatchClock clock)
    : folder_(QDir(folder).absolutePath()),
      timings_(timings),
      listing_(std::move(listing)),
      events_(std::move(events)),
      clock_(std::move(clock)),
      notices_(std::move(notices)),
      wake_(executor, asio::steady_timer::time_point::max())
{ }

FolderListing FolderListing::onDisk(const QString& folder, Runner run)
{
    // Each closure holds its own copy of the folder, as the runner may call it after the caller's
    // string is gone.
    return FolderListing{[folder] { return FolderEntry::list(folder); }, std::move(run),
        [folder](const QStringList& names) { return FolderEntry::look(folder, names); },
        [folder] { return isOnNetworkFileSystem(QFile::encodeName(folder).toStdString()); }};
}

asio::awaitable<FolderListingResult> listInPlace(FolderLister list)
{
    // Blocks the calling executor until the listing is done.
    co_return list();
}

asio::awaitable<void> sleepOnSteadyTimer(FolderWatchTime due)
{
    asio::steady_timer timer(co_await asio::this_coro::executor, due);
    co_await timer.async_wait(asio::use_awaitable);
}

void FolderWatchLoop::listNow()
{
    listingAsked_ = true;
    // Cancelling reaches only a wait already under way. If the loop is busy, listingAsked_ carries
    // the request and waitUntil() returns at once.
    wake_.cancel();
}

void FolderWatchLoop::setSettleTime(std::chrono::milliseconds time)
{
    // Kept here as well because scan_ may not exist yet; the first listing that works builds it
    // with this value.
    timings_.settleTime = time;
    if (scan_) {
        scan_->setSettleTime(time);
    }
    // The wait under way counts on the old time.
    wake_.cancel();
}

asio::awaitable<void> FolderWatchLoop::run()
{
    cancellation_ = co_await asio::this_coro::cancellation_state;
    for (;;) {
        // Without notices each round is a full listing, whatever ended the wait.
        if (listingAsked_ || !notified_) {
            co_await listAll();
        } else {
            co_await lookAtFiles();
        }
        co_await waitUntil(nextDue());
        // A cancelled wait comes back as a normal result of the parallel group, so without this
        // test the loop would start another round.
        throwIfCancelled();
    }
}

void FolderWatchLoop::throwIfCancelled() const
{
    // Work elsewhere may outlast the cancel; nothing of it is told then.
    if (cancellation_.cancelled() != asio::cancellation_type::none) {
        throw std::system_error(asio::error::operation_aborted);
    }
}

asio::awaitable<void> FolderWatchLoop::listAll()
{
    // Reset before the listing starts, so a listNow() during it leads to one more.
    listingAsked_ = false;
    // The listing covers them.
    closed_.clear();
    // The time before the listing, so that a file counts as settled no earlier than it is.
    const FolderWatchTime listedAt = clock_.now();
    // Everything the work elsewhere touches is its own: a cancelled loop does not wait for it.
    const auto notified = std::make_shared<bool>(false);
    FolderLister lister
        = [notified, list = listing_.list, remote = listing_.remote, notices = notices_, folder = folder_] {
              // The notices first, so that no change after the listing goes unseen.
              *notified = notices != nullptr && !remote() && notices->watch(folder);
              return list();
          };
    const FolderListingResult entries = co_await listing_.run(std::move(lister));
    throwIfCancelled();
    // Notices count only together with a listing that worked; otherwise the folder is polled, even
    // if watch() succeeded.
    notified_ = *notified && entries.has_value();
    take(entries, listedAt);
}

void FolderWatchLoop::take(const FolderListingResult& entries, FolderWatchTime listedAt)
{
    if (readable_ != entries.has_value()) {
        readable_ = entries.has_value();
        qCDebug(watchLog) << folder_ << (readable_ ? "can be read" : "cannot be read");
        if (events_.readableChanged) {
            events_.readableChanged(readable_);
        }
    }
    rescanAt_ = clock_.now() + timings_.rescanInterval;
    if (!entries) {
        return;
    }
    // scan_ is made once and never reset, so a folder that becomes readable again goes on with the
    // earlier scan and watching is not told twice.
    if (!scan_) {
        scan_.emplace(*entries, timings_.settleTime);
        if (events_.watching) {
            events_.watching();
        }
        return;
    }
    tellReady(scan_->update(*entries, listedAt));
}

// Reached only while notified_ is set, which takes a listing that worked, so scan_ exists here.
asio::awaitable<void> FolderWatchLoop::lookAtFiles()
{
    const FolderWatchTime lookedAt = clock_.now();
    const QStringList closed = std::exchange(closed_, {});
    QStringList due = scan_->due(lookedAt);
    // A file both closed and due is handled as closed only. With closed {a} and due {a, b}, both
    // are looked at, then a goes to closed() and b to recheck().
    due.removeIf([&closed](const QString& name) { return closed.contains(name); });
    if (closed.isEmpty() && due.isEmpty()) {
        co_return;
    }
    FolderLister lister = [look = listing_.look, names = closed + due] { return FolderListingResult(look(names)); };
    const FolderListingResult entries = co_await listing_.run(std::move(lister));
    throwIfCancelled();
    QHash<QString, FolderEntry> found;
    for (const FolderEntry& entry : entries.value_or(QList<FolderEntry>{})) {
        found.insert(entry.name, entry);
    }
    for (const QString& name : closed) {
        const auto entry = found.constFind(name);
        // A name that was not found, because it vanished or is no regular file, is passed on
        // without an entry.
        scan_->closed(name, entry == found.cend() ? std::nullopt : std::optional<FolderEntry>(*entry), lookedAt);
    }
    QList<FolderEntry> dueEntries;
    for (const QString& name : due) {
        if (found.contains(name)) {
            dueEntries.append(found.value(name));
        }
    }
    tellReady(scan_->recheck(due, dueEntries, lookedAt));
}

void FolderWatchLoop::tellReady(const QList<FolderEntry>& entries)
{
    const QDir folder(folder_);
    for (const FolderEntry& entry : entries) {
        qCDebug(watchLog) << entry.name << "stopped changing in" << folder_;
        if (events_.fileReady) {
            events_.fileReady(folder.filePath(entry.name));
        }
    }
}

std::optional<FolderWatchTime> FolderWatchLoop::nextDue() const
{
    const std::optional<FolderWatchTime> settled = scan_ ? scan_->nextSettleTime() : std::nullopt;
    if (notified_) {
        return settled;
    }
    // A folder that cannot be read waits for the rescan: a settling file's due would have it
    // listed again and again.
    if (!readable_ || !settled) {
        return rescanAt_;
    }
    // With a rescan 30 s away and a file settling in 2 s, the folder is listed again in 2 s.
    return std::min(rescanAt_, *settled);
}

void FolderWatchLoop::takeNotices(const QList<FolderNotice>& notices)
{
    for (const FolderNotice& notice : notices) {
        switch (notice.kind) {
        case FolderNotice::Kind::rescan:
            listingAsked_ = true;
            break;
        case FolderNotice::Kind::closed:
            // Keeps one entry per name, at the place of its latest notice: closed a, b, a leaves
            // b, a.
            closed_.removeAll(notice.name);
            closed_.append(notice.name);
            break;
        case FolderNotice::Kind::writing:
        case FolderNotice::Kind::gone:
            // An earlier closing no longer holds once the file is written to again or gone. A file
            // still being written comes back with its next closed notice.
            closed_.removeAll(notice.name);
            if (scan_) {
                scan_->forget(notice.name);
            }
            break;
        }
    }
}

asio::awaitable<void> FolderWatchLoop::waitUntil(std::optional<FolderWatchTime> due)
{
    using asio::experimental::deferred;
    using asio::experimental::make_parallel_group;
    using asio::experimental::wait_for_one;
    if (listingAsked_) {
        co_return;
    }
    const auto executor = co_await asio::this_coro::executor;
    // Whichever comes first cancels the others; the loop's own cancellation reaches them all.
    if (notified_ && due) {
        const auto ended = co_await make_parallel_group(asio::co_spawn(executor, clock_.sleepUntil(*due), deferred),
            asio::co_spawn(executor, notices_->next(), deferred), wake_.async_wait(deferred))
                               .async_wait(wait_for_one(), asio::use_awaitable);
        // Slot 2 is the exception of next(), slot 3 its notices. Testing the exception, not which
        // operation ended first, keeps notices that arrived together with the timer.
        if (!std::get<2>(ended)) {
            takeNotices(std::get<3>(ended));
        }
    } else if (notified_) {
        const auto ended = co_await make_parallel_group(
            asio::co_spawn(executor, notices_->next(), deferred), wake_.async_wait(deferred))
                               .async_wait(wait_for_one(), asio::use_awaitable);
        // One operation fewer, so the exception and the notices of next() move down to slots 1 and
        // 2.
        if (!std::get<1>(ended)) {
            takeNotices(std::get<2>(ended));
        }
    } else {
        co_await make_parallel_group(asio::co_spawn(executor, clock_.sleepUntil(due.value_or(clock_.now())), deferred),
            wake_.async_wait(deferred))
            .async_wait(wait_for_one(), asio::use_awaitable);
    }
}

} // namespace quorvel
