// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "batch/FolderWatchLoop.h"
#include "batch/InotifyFolderNotices.h"
#include "cli/CliCommands.h"
#include "cli/CommandOutput.h"
#include "cli/ProgressBoard.h"
#include "cli/UploadAwaitable.h"
#include "rules/WatchedFileQueue.h"
#include "values/CncFilename.h"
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
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <unistd.h>

#include <csignal>

namespace quorvel {

namespace {

using ReadyFiles = asio::experimental::channel<void(asio::error_code, JobFile)>;

// The files that settled in the watched folder, to the one machine, one at a time in the order
// they became ready; a file that went there unchanged lately is skipped.
class WatchedUploads {
public:
    WatchedUploads(const Machine& machine, UploadOne upload, const ReportWriter& writer, ProgressBoard& board)
        : machine_(machine), upload_(std::move(upload)), writer_(writer), board_(board)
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
                writer_.write(FileUploadReport{skipped.file.fileName(), machine_.id(),
                    CncFilename::remotePath(skipped.file.fileName()), 0, 0, FileUploadReport::Outcome::skipped,
                    skipped.reason});
            }
            if (release.upload) {
                UploadBatch batch(QList<JobFile>{*release.upload}, machine_);
                co_await runBatch(std::move(batch), upload_, reports());
                if (cancellation.cancelled() != asio::cancellation_type::none) {
                    co_return true;
                }
            }
        }
    }

private:
    [[nodiscard]] BatchReports reports()
    {
        return BatchReports{[this](const TransferProgress& progress) { board_.update(0, progress); },
            [this](const BatchFileEnd& end) {
                board_.finish();
                writer_.write(reportOf(machine_, end));
                if (!end.error) {
                    records_.prepend(
                        UploadRecord{machine_.id(), end.file.id(), end.file.size, QDateTime::currentDateTimeUtc()});
                }
            }};
    }

    Machine machine_;
    UploadOne upload_;
    const ReportWriter& writer_;
    ProgressBoard& board_;
    WatchedFileQueue queue_;
    QList<UploadRecord> records_;
};

// What the folder-watch loop tells the command: the start line, each settled file into `ready`,
// and the end (exit status 2) when the folder cannot be read at the start.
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
                tell(stderr, describeError(std::current_exception()));
            }
        },
        [folder, watching, unreadableAtStart = std::move(unreadableAtStart)](bool readable) {
            if (!readable && !*watching) {
                tell(stderr, QStringLiteral("Cannot read the folder \"%1\".").arg(folder));
                unreadableAtStart();
            }
        }};
}

} // namespace

int runWatch(const WatchArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    const QString folder = QDir(arguments.folder).absolutePath();
    const ReportWriter writer{arguments.json, false, false};
    asio::io_context context;
    NetworkThread network;
    const auto files = std::make_shared<JobFilePool>();
    const auto uploader = std::make_shared<const CncFileUploader>(files, logger, timings.upload);
    ProgressBoard board({arguments.machine.id()}, !arguments.quiet && isatty(STDERR_FILENO) != 0);
    WatchedUploads uploads(arguments.machine, uploadOnNetworkThreads(network, uploader), writer, board);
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
