#pragma once

#include "rules/WatchedFolderScan.h"
#include "values/FolderEntry.h"
#include "values/FolderWatchTimings.h"

#include <QList>
#include <QString>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

using FolderWatchTime = std::chrono::steady_clock::time_point;
using FolderListingResult = std::optional<QList<FolderEntry>>;
// Blocking: the folder's regular files, nothing when it cannot be read (FolderEntry::list).
using FolderLister = std::function<FolderListingResult()>;

// The lister, run in place.
[[nodiscard]] asio::awaitable<FolderListingResult> listInPlace(FolderLister list);
// Returns at `due` on a steady_timer of the caller's executor; cancelled, throws.
[[nodiscard]] asio::awaitable<void> sleepOnSteadyTimer(FolderWatchTime due);

// How the folder is listed: `run` runs the lister elsewhere and resumes the loop on its own
// executor with the result.
struct FolderListing {
    FolderLister list;
    std::function<asio::awaitable<FolderListingResult>(FolderLister)> run = listInPlace;
};

// The loop's time: `now`, and `sleepUntil`, which returns at that time or, cancelled, throws.
struct FolderWatchClock {
    std::function<FolderWatchTime()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<asio::awaitable<void>(FolderWatchTime)> sleepUntil = sleepOnSteadyTimer;
};

// What the loop says, on its executor.
struct FolderWatchEvents {
    // Once, when a listing first worked: what the folder held then is never handed on.
    std::function<void()> watching;
    // The absolute path of a job file that appeared or was replaced and has settled.
    std::function<void(const QString& path)> fileReady;
    // Whether the last listing worked, each time that changes; the folder counts as readable
    // before the first listing.
    std::function<void(bool readable)> readableChanged;
};

// Watches one folder: lists it, has rules/WatchedFolderScan decide which job files are ready and
// hands each one on. It lists again after the rescan interval, when a settling file is due if
// that is sooner, and at once when asked (a change notice came). The listing runs where the
// program says (on its file pool), so that a slow network folder holds up nothing else.
//
//   FolderWatchLoop loop(strand, folder, timings, FolderListing{lister, onFilePool}, events);
//   asio::co_spawn(strand, loop.run(), asio::bind_cancellation_slot(signal.slot(), onEnd));
class FolderWatchLoop {
public:
    FolderWatchLoop(asio::any_io_executor executor, const QString& folder, FolderWatchTimings timings,
        FolderListing listing, FolderWatchEvents events, FolderWatchClock clock = {});

    // Lists the folder until the per-operation cancellation ends it, then throws
    // asio::error::operation_aborted. Runs once, on the executor given.
    [[nodiscard]] asio::awaitable<void> run();
    // Has the loop list the folder at once (after the listing under way, if any). On the
    // loop's executor; requests before the next listing count as one.
    void listNow();

    [[nodiscard]] const QString& folder() const { return folder_; }

private:
    // Tells what the listing made at listedAt brought; returns when to list next.
    FolderWatchTime take(const FolderListingResult& entries, FolderWatchTime listedAt);
    // Until `due`, or sooner when listNow() was called.
    [[nodiscard]] asio::awaitable<void> waitUntil(FolderWatchTime due);

    QString folder_;
    FolderWatchTimings timings_;
    FolderListing listing_;
    FolderWatchEvents events_;
    FolderWatchClock clock_;
    // Never expires: listNow() cancels its wait.
    asio::steady_timer wake_;
    bool listingAsked_ = false;
    // Made by the first listing that worked.
    std::optional<WatchedFolderScan> scan_;
    bool readable_ = true;
};

} // namespace quorvel
