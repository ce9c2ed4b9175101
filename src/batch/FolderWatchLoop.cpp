#include "batch/FolderWatchLoop.h"

#include "base/Logger.h"
#include "rules/WatchedFolderScan.h"

#include <QDir>

#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <system_error>

namespace quorvel {

FolderWatchLoop::FolderWatchLoop(asio::any_io_executor executor, const QString& folder, FolderWatchTimings timings,
    FolderListing listing, FolderWatchEvents events, FolderWatchClock clock)
    : folder_(QDir(folder).absolutePath()),
      timings_(timings),
      listing_(std::move(listing)),
      events_(std::move(events)),
      clock_(std::move(clock)),
      wake_(executor, asio::steady_timer::time_point::max())
{ }

asio::awaitable<FolderListingResult> listInPlace(FolderLister list)
{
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
    wake_.cancel();
}

asio::awaitable<void> FolderWatchLoop::waitUntil(FolderWatchTime due)
{
    using asio::experimental::deferred;
    if (listingAsked_) {
        co_return;
    }
    const auto executor = co_await asio::this_coro::executor;
    // Whichever comes first cancels the other; the loop's own cancellation reaches both.
    co_await asio::experimental::make_parallel_group(
        asio::co_spawn(executor, clock_.sleepUntil(due), deferred), wake_.async_wait(deferred))
        .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
}

asio::awaitable<void> FolderWatchLoop::run()
{
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    for (;;) {
        // The time before the listing, so that a file counts as settled no earlier than it is.
        const FolderWatchTime listedAt = clock_.now();
        listingAsked_ = false;
        const FolderListingResult entries = co_await listing_.run(listing_.list);
        // A listing elsewhere may outlast the cancel; nothing of it is told then.
        if (cancellation.cancelled() != asio::cancellation_type::none) {
            throw std::system_error(asio::error::operation_aborted);
        }
        co_await waitUntil(take(entries, listedAt));
    }
}

FolderWatchTime FolderWatchLoop::take(const FolderListingResult& entries, FolderWatchTime listedAt)
{
    if (readable_ != entries.has_value()) {
        readable_ = entries.has_value();
        qCDebug(watchLog) << folder_ << (readable_ ? "can be read" : "cannot be read");
        if (events_.readableChanged) {
            events_.readableChanged(readable_);
        }
    }
    const FolderWatchTime rescan = clock_.now() + timings_.rescanInterval;
    // A folder that cannot be read waits for the rescan: a settling file's due would have it
    // listed again and again.
    if (!entries) {
        return rescan;
    }
    if (!scan_) {
        scan_.emplace(*entries, timings_.settleTime);
        if (events_.watching) {
            events_.watching();
        }
    } else {
        const QDir folder(folder_);
        for (const FolderEntry& entry : scan_->update(*entries, listedAt)) {
            qCDebug(watchLog) << entry.name << "stopped changing in" << folder_;
            if (events_.fileReady) {
                events_.fileReady(folder.filePath(entry.name));
            }
        }
    }
    const std::optional<FolderWatchTime> settled = scan_->nextSettleTime();
    return settled ? std::min(rescan, *settled) : rescan;
}

} // namespace quorvel
