// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "base/Caught.h"
#include "batch/FolderWatchLoop.h"
#include "batch/InotifyFolderNotices.h"
#include "cli/CliCommands.h"
#include "cli/CommandOutput.h"
#include "cli/ProgressBoard.h"
#include "cli/UploadAwaitable.h"
#include "rules/WatchedFileQueue.h"
#include "values/ConnectionFailure.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QDir>
#include <QUrl>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <csignal>
#include <optional>

namespace quorvel {

namespace {

using ReadyFiles = asio::experimental::channel<void(asio::error_code, JobFile)>;

// The files that settled in the watched folder, to the one machine, one at a time in the order
// they became ready; a file that went there unchanged lately is skipped. With retries, a file
// whose machine did not take the connection is tried again after every retry interval until the
// retry limit has passed since the first try.
class WatchedUploads {
public:
    WatchedUploads(const Machine& machine, UploadOne upload, const ReportWriter& writer, ProgressBoard& board,
        std::optional<FolderWatchTimings> retries)
        : machine_(machine), upload_(std::move(upload)), writer_(writer), board_(board), retries_(retries)
    { }

    // Until the per-operation cancellation ends it; true when that cut an upload short.
    [[nodiscard]] asio::awaitable<bool> run(ReadyFiles& ready)
    {
        const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
        for (;;) {
            if (queue_.waiting().isEmpty()) {
                queue_.add(co_await ready.async_receive(asio::use_awaitable));
            }
            // A newer version of a waiting file takes its place.
            while (ready.try_receive([this](asio::error_code, const JobFile& file) { queue_.add(file); })) { }
            const QueueRelease release = queue_.takeNext(machine_, false, records_, QDateTime::currentDateTimeUtc());
            for (const SkippedJobFile& skipped : release.skipped) {
                writer_.write(unsentReport(machine_, skipped.file, FileUploadReport::Outcome::skipped, skipped.reason));
            }
            if (release.upload) {
                const bool cutShort = co_await send(*release.upload);
                if (cutShort || cancellation.cancelled() != asio::cancellation_type::none) {
                    co_return true;
                }
            }
        }
    }

private:
    // One file, with its retries; true when the cancellation cut it short.
    [[nodiscard]] asio::awaitable<bool> send(const JobFile& file)
    {
        const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
        const auto firstTry = std::chrono::steady_clock::now();
        for (;;) {
            UploadBatch batch(QList<JobFile>{file}, machine_);
            ended_.reset();
            began_ = QDateTime::currentDateTimeUtc();
            co_await runBatch(std::move(batch), upload_, reports());
            if (cancellation.cancelled() != asio::cancellation_type::none) {
                co_return true;
            }
            if (!ended_) {
                co_return false;
            }
            const bool retry = retries_ && caught<ConnectionFailure>(ended_->error)
                && std::chrono::steady_clock::now() + retries_->retryInterval - firstTry <= retries_->retryLimit;
            if (!retry) {
                writer_.write(reportOf(machine_, *ended_));
                co_return false;
            }
            FileUploadReport retrying = reportOf(machine_, *ended_);
            retrying.outcome = FileUploadReport::Outcome::retrying;
            if (!writer_.json) {
                retrying.error = QStringLiteral("%1: %2; trying again in %3 s.")
                                     .arg(file.fileName(), retrying.error, secondsText(retries_->retryInterval));
            }
            writer_.write(retrying);
            const auto executor = co_await asio::this_coro::executor;
            asio::steady_timer pause(executor, retries_->retryInterval);
            co_await pause.async_wait(asio::use_awaitable);
        }
    }

    [[nodiscard]] static QString secondsText(std::chrono::milliseconds duration)
    {
        return QString::number(double(duration.count()) / 1000.0, 'g', 3);
    }

    [[nodiscard]] BatchReports reports()
    {
        return BatchReports{[this](const TransferProgress& progress) { board_.update(0, progress); },
            [this](const BatchFileEnd& end) {
                board_.finish();
                ended_ = end;
                // Dated from the start, so that a change while it was sent counts as one.
                if (!end.error) {
                    records_.prepend(UploadRecord{machine_.id(), end.file.id(), end.file.size, began_});
                }
            }};
    }

    Machine machine_;
    UploadOne upload_;
    const ReportWriter& writer_;
    ProgressBoard& board_;
    std::optional<FolderWatchTimings> retries_;
    WatchedFileQueue queue_;
    QList<UploadRecord> records_;
    std::optional<BatchFileEnd> ended_;
    QDateTime began_;
};

// What the folder-watch loop tells the command: the start line, each settled file into `ready`,
// the end (exit status 2) when the folder cannot be read at the start, and a line each time it
// can no longer or again be read later.
FolderWatchEvents watchEvents(
    const QString& folder, const Machine& machine, ReadyFiles& ready, std::function<void()> unreadableAtStart)
{
    const auto watching = std::make_shared<bool>(false);
    return FolderWatchEvents{
        [folder, machine, watching] {
            *watching = true;
            tell(stderr, QStringLiteral("Watching %1 \u2192 %2 (Ctrl-C ends)").arg(folder, machine.id()));
        },
        [&ready](const QString& path) {
            try {
                ready.async_send(asio::error_code{}, JobFile::fromLocation(QUrl::fromLocalFile(path)), asio::detached);
            } catch (...) {
                // Gone again before it could be taken.
                complain(path, describeError(std::current_exception()));
            }
        },
        [folder, watching, unreadableAtStart = std::move(unreadableAtStart)](bool readable) {
            if (!*watching) {
                if (!readable) {
                    complain(folder, QStringLiteral("Cannot read the folder."));
                    unreadableAtStart();
                }
            } else if (readable) {
                tell(stderr, QStringLiteral("Watching %1 again.").arg(folder));
            } else {
                complain(folder, QStringLiteral("Cannot read the folder any more: watching again once it is back."));
            }
        }};
}

} // namespace

int runWatch(const WatchArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    const QString folder = QDir(arguments.folder).absolutePath();
    const ReportWriter writer{arguments.json, false};
    asio::io_context context;
    NetworkThread network;
    const auto files = std::make_shared<JobFilePool>();
    const auto uploader = std::make_shared<const CncFileUploader>(files, logger, timings.upload);
    ProgressBoard board(
        context.get_executor(), {machineSubject(arguments.machine)}, ProgressBoard::styleFor(arguments.progress));
    WatchedUploads uploads(arguments.machine, uploadOnNetworkThreads(network, uploader), writer, board,
        arguments.retry ? std::optional<FolderWatchTimings>(timings.watch) : std::nullopt);
    ReadyFiles ready(context, 16);
    asio::cancellation_signal stop;
    bool unreadable = false;
    FolderWatchLoop loop(context.get_executor(), folder, timings.watch,
        FolderListing::onDisk(folder, onFilePool(files)),
        watchEvents(folder, arguments.machine, ready,
            [&unreadable, &stop] {
                unreadable = true;
                stop.emit(asio::cancellation_type::terminal);
            }),
        InotifyFolderNotices::make(context.get_executor()));

    Interruptions interruptions(context, [&stop] { stop.emit(asio::cancellation_type::terminal); });
    bool cutShort = false;
    // Either ends the other: the watch ends only when cancelled.
    using asio::experimental::deferred;
    asio::experimental::make_parallel_group(
        asio::co_spawn(context, loop.run(), deferred), asio::co_spawn(context, uploads.run(ready), deferred))
        .async_wait(asio::experimental::wait_for_one(),
            asio::bind_cancellation_slot(stop.slot(),
                [&cutShort, &interruptions](auto, std::exception_ptr, std::exception_ptr, bool uploadCutShort) {
                    cutShort = uploadCutShort;
                    interruptions.stop();
                }));
    context.run();
    if (unreadable) {
        return exitUsage;
    }
    return cutShort ? exitInterrupted : exitSuccess;
}

} // namespace quorvel
