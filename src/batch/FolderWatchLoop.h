#pragma once

#include "batch/FolderNotices.h"
#include "rules/WatchedFolderScan.h"
#include "values/FolderEntry.h"
#include "values/FolderWatchTimings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

using FolderWatchTime = std::chrono::steady_clock::time_point;
using FolderListingResult = std::optional<QList<FolderEntry>>;
// Blocking: the folder's regular files, nothing when it cannot be read (FolderEntry::list).
using FolderLister = std::function<FolderListingResult()>;
// Blocking: those of the named files that are regular files now (FolderEntry::look).
using FileLooker = std::function<QList<FolderEntry>(const QStringList& names)>;

// The lister, run in place.
[[nodiscard]] asio::awaitable<FolderListingResult> listInPlace(FolderLister list);
// Returns at `due` on a steady_timer of the caller's executor; cancelled, throws.
[[nodiscard]] asio::awaitable<void> sleepOnSteadyTimer(FolderWatchTime due);

// How the folder is listed and its files looked at: `run` runs the blocking work elsewhere and
// resumes the loop on its own executor with the result. `remote` tells whether the folder lies on
// a network file system, whose files other hosts change without a notice (isOnNetworkFileSystem).
struct FolderListing {
    using Runner = std::function<asio::awaitable<FolderListingResult>(FolderLister)>;

    FolderLister list;
    Runner run = listInPlace;
    FileLooker look;
    std::function<bool()> remote = [] { return true; };

    // The folder on disk, its blocking work run by `run`.
    [[nodiscard]] static FolderListing onDisk(const QString& folder, Runner run);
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
// hands each one on. With change notices (a local folder) it lists the folder once and then looks
// only at the files the notices name: one that was closed after writing, and again when its
// settle time is over; a lost notice or a change of the folder itself has it list the whole
// folder again. Without notices (a network folder, or none to be had) it lists the folder after
// every rescan interval, and when a settling file is due if that is sooner. A folder that cannot
// be read is tried again after every rescan interval. The blocking work runs where the program
// says (on its file pool), so that a slow network folder holds up nothing else.
//
//   FolderWatchLoop loop(strand, folder, timings, listing, events, InotifyFolderNotices::make(strand));
//   asio::co_spawn(strand, loop.run(), asio::bind_cancellation_slot(signal.slot(), onEnd));
class FolderWatchLoop {
public:
    // Without notices, the folder is polled.
    FolderWatchLoop(asio::any_io_executor executor, const QString& folder, FolderWatchTimings timings,
        FolderListing listing, FolderWatchEvents events, std::unique_ptr<FolderNotices> notices = nullptr,
        FolderWatchClock clock = {});

    // Lists the folder until the per-operation cancellation ends it, then throws
    // asio::error::operation_aborted. Runs once, on the executor given.
    [[nodiscard]] asio::awaitable<void> run();
    // Has the loop list the whole folder at once (after the work under way, if any). On the
    // loop's executor; requests before the next listing count as one.
    void listNow();
    // From now on, for the files settling too. On the loop's executor.
    void setSettleTime(std::chrono::milliseconds time);
    // Whether the folder's notices come (the last listing set them up); the folder is polled
    // otherwise.
    [[nodiscard]] bool isNotified() const { return notified_; }

    [[nodiscard]] const QString& folder() const { return folder_; }

private:
    // Lists the whole folder (setting up its notices first) and tells what that brought.
    [[nodiscard]] asio::awaitable<void> listAll();
    // Looks at the files that were closed or are due and tells what that brought.
    [[nodiscard]] asio::awaitable<void> lookAtFiles();
    void take(const FolderListingResult& entries, FolderWatchTime listedAt);
    void tellReady(const QList<FolderEntry>& entries);
    // When to list the whole folder again, or to look at files again; nothing while only a
    // notice can bring work.
    [[nodiscard]] std::optional<FolderWatchTime> nextDue() const;
    // Until `due`, a notice, or listNow(), whichever comes first.
    [[nodiscard]] asio::awaitable<void> waitUntil(std::optional<FolderWatchTime> due);
    void takeNotices(const QList<FolderNotice>& notices);
    void throwIfCancelled() const;

    QString folder_;
    FolderWatchTimings timings_;
    FolderListing listing_;
    FolderWatchEvents events_;
    FolderWatchClock clock_;
    // Shared with the listing under way, which may outlast a cancelled loop.
    std::shared_ptr<FolderNotices> notices_;
    // Never expires: listNow() cancels its wait.
    asio::steady_timer wake_;
    bool listingAsked_ = true;
    // The folder's notices come: only a lost one has it listed again.
    bool notified_ = false;
    FolderWatchTime rescanAt_{};
    // The files closed since the last look at them, in the order of their latest notice.
    QStringList closed_;
    // Made by the first listing that worked.
    std::optional<WatchedFolderScan> scan_;
    bool readable_ = true;
    asio::cancellation_state cancellation_;
};

} // namespace quorvel
