// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "cli/CliCommands.h"
#include "cli/CommandOutput.h"
#include "cli/ProgressBoard.h"
#include "cli/ReportOrder.h"
#include "cli/StandardInputJob.h"
#include "cli/UploadAwaitable.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

namespace {

using MachineReports = asio::experimental::channel<void(asio::error_code, MachineReport)>;

// Ends only when each machine's batch end has been taken; the order object writes file ends from
// within take().
asio::awaitable<void> writeReports(MachineReports& reports, ReportOrder& order)
{
    while (!order.allEnded()) {
        order.take(co_await reports.async_receive(asio::use_awaitable));
    }
}

// Every file is looked at before anything is sent, and before standard input's job ("-") is read
// to its end: the files, or the exit status of a refusal. `input` keeps the job from standard input.
std::variant<QList<JobFile>, int> jobFilesOf(const UploadArguments& arguments, std::unique_ptr<StandardInputJob>& input)
{
    QList<JobFile> files;
    for (const QString& path : arguments.files) {
        if (path == QLatin1String("-")) {
            // Holds the place of standard input's job, so that the files keep the order of the
            // arguments; it is replaced below once the job is spooled.
            files << JobFile{};
        } else if (const std::optional<JobFile> file = jobFileAt(path, path)) {
            files << *file;
        } else {
            return exitUsage;
        }
    }
    const qsizetype fromInput = arguments.files.indexOf(QStringLiteral("-"));
    if (fromInput < 0) {
        return files;
    }
    const QString& name = arguments.standardInputName;
    try {
        // Comes before the spooling, so a bad name is refused without waiting for the input's end.
        JobFile::validateName(name);
        input = std::make_unique<StandardInputJob>(name);
    } catch (...) {
        complain(name, describeError(std::current_exception()));
        return exitUsage;
    }
    // Looked up through the link, but under the name the user gave.
    const std::optional<JobFile> spooled = jobFileAt(input->path(), name);
    if (!spooled) {
        return exitUsage;
    }
    files[fromInput] = *spooled;
    return files;
}

QStringList labelsOf(const QList<Machine>& machines)
{
    QStringList labels;
    for (const Machine& machine : machines) {
        labels << machineSubject(machine);
    }
    return labels;
}

// What each machine did not get, and the exit status.
int finishUpload(const QList<JobFile>& files, const QList<Machine>& machines, const ReportOrder& order,
    const ReportWriter& writer, bool interrupted)
{
    bool failed = false;
    for (qsizetype index = 0; index < machines.size(); ++index) {
        // Needs the batch's end to have arrived, which holds once writeReports() has run to its
        // end.
        const BatchEnd& end = order.end(index);
        if (end.error) {
            failed = true;
            // The file that failed is left out here: of 5 files with stoppedAt 2, the ones at 3
            // and 4 are listed.
            writer.writeNotSent(machines.at(index), files.mid(end.stoppedAt + 1),
                QStringLiteral("Not sent: %1 failed before it.").arg(files.at(end.stoppedAt).fileName()));
        } else {
            // Without an error the list starts at stoppedAt itself; when that equals the number of
            // files, it is empty.
            writer.writeNotSent(
                machines.at(index), files.mid(end.stoppedAt), QStringLiteral("Not sent: the upload was interrupted."));
        }
    }
    // An interruption decides the status even when some machine failed as well.
    if (interrupted) {
        return exitInterrupted;
    }
    return failed ? exitFailure : exitSuccess;
}

// One batch per machine, each reporting into `reports` and stopped by its cancel.
void startBatches(asio::io_context& context, const QList<JobFile>& files, const QList<Machine>& machines,
    const UploadOne& upload, ProgressBoard& board, MachineReports& reports,
    std::vector<asio::cancellation_signal>& cancels)
{
    for (qsizetype index = 0; index < machines.size(); ++index) {
        // Serves file ends and the batch's end alike. The channel has a place for each of them, 3
        // * (4 + 1) = 15 for 3 machines and 4 files, so a send finishes without a reader and can
        // be detached.
        const auto send = [&reports, index](auto report) {
            reports.async_send(asio::error_code{}, MachineReport{index, std::move(report)}, asio::detached);
        };
        const BatchReports told{
            [&board, index](const TransferProgress& progress) { board.update(index, progress); }, send};
        // The completion handler runs after the batch is over, so its end enters the channel
        // behind its file ends, as ReportOrder requires. The batch itself starts moving only when
        // the context runs.
        asio::co_spawn(context, runBatch(UploadBatch(files, machines.at(index)), upload, told),
            asio::bind_cancellation_slot(cancels.at(static_cast<std::size_t>(index)).slot(),
                [send](const std::exception_ptr&, BatchEnd end) { send(std::move(end)); }));
    }
}

} // namespace

int runUpload(const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    // Declared first and so destroyed last: the spooled job stays readable for as long as anything
    // below may use it.
    std::unique_ptr<StandardInputJob> input;
    const std::variant<QList<JobFile>, int> checked = jobFilesOf(arguments, input);
    if (const int* refused = std::get_if<int>(&checked)) {
        return *refused;
    }
    const QList<JobFile>& files = std::get<QList<JobFile>>(checked);
    const QList<Machine>& machines = arguments.machines;
    const ReportWriter writer{arguments.json, files.size() > 1};

    // The command's coroutines and the signals run on this thread; the uploads on network
    // threads of their own, which read the files on the file workers.
    asio::io_context context;
    // Declared after the context that its uploads post progress to, and so destroyed before it.
    NetworkThread network(NetworkThread::threadsFor(static_cast<std::size_t>(machines.size())));
    const auto uploader
        = std::make_shared<const CncFileUploader>(std::make_shared<JobFilePool>(), logger, timings.upload);
    ProgressBoard board(context.get_executor(), labelsOf(machines), ProgressBoard::styleFor(arguments.progress));
    // Finishing the board first puts the report below it; otherwise the next redraw would go up
    // over the wrong lines.
    ReportOrder order(machines.size(), [&](qsizetype machine, const BatchFileEnd& end) {
        board.finish();
        writer.write(reportOf(machines.at(machine), end));
    });
    // Room for every report, so that no machine waits for the writer.
    MachineReports reports(context, static_cast<std::size_t>(machines.size() * (files.size() + 1)));
    // Sized once and never grown, because the batches hold slots that point into these signals.
    std::vector<asio::cancellation_signal> cancels(static_cast<std::size_t>(machines.size()));
    // The retries wrap the network upload from outside, so their pauses and notices run on the
    // command's thread and not on a network thread.
    const UploadOne upload = retryingConnections(
        uploadOnNetworkThreads(network, uploader), arguments.retries, [&board, &writer](const RetryNotice& retry) {
            board.finish();
            writer.writeRetry(retry.machine, retry.file, retry.reason, retry.attempt, retry.count, retry.wait);
        });
    startBatches(context, files, machines, upload, board, reports, cancels);
    bool interrupted = false;
    // The first handler only asks the batches to stop. The context keeps running, so their ends
    // still arrive and the files not sent can be told.
    Interruptions interruptions(
        context,
        [&interrupted, &cancels] {
            interrupted = true;
            for (asio::cancellation_signal& cancel : cancels) {
                // A spawned coroutine reacts by default to terminal cancellation only, so a milder
                // type would pass unnoticed.
                cancel.emit(asio::cancellation_type::terminal);
            }
        },
        // Nothing of standard input's job is left in the temporary folder.
        [&input] { input.reset(); });
    // Once the last batch's end has been taken, there is nothing left for an interruption to stop.
    asio::co_spawn(
        context, writeReports(reports, order), [&interruptions](const std::exception_ptr&) { interruptions.stop(); });
    // Returns when the context has no work left, so the coroutines' references to the locals above
    // stay valid throughout, and the ends can be read afterwards.
    context.run();
    return finishUpload(files, machines, order, writer, interrupted);
}

} // namespace quorvel
