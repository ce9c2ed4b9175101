// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "cli/CliCommands.h"
#include "cli/CommandOutput.h"
#include "cli/ProgressBoard.h"
#include "cli/ReportOrder.h"
#include "cli/StandardInputJob.h"
#include "cli/UploadAwaitable.h"

#include <QFileInfo>
#include <QUrl>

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

asio::awaitable<void> writeReports(MachineReports& reports, ReportOrder& order)
{
    while (!order.allEnded()) {
        order.take(co_await reports.async_receive(asio::use_awaitable));
    }
}

// Every file is looked at before anything is sent: the files, or the exit status of a refusal.
// `input` stands for "-".
std::variant<QList<JobFile>, int> jobFilesOf(const QStringList& paths, const StandardInputJob* input)
{
    QList<JobFile> files;
    for (const QString& given : paths) {
        const QString path = input && given == QLatin1String("-") ? input->path() : given;
        if (const std::optional<QString> refusal = notUtf8Refusal(path)) {
            complain(given, *refusal);
            return exitUsage;
        }
        try {
            files << JobFile::fromLocation(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        } catch (...) {
            complain(given, describeError(std::current_exception()));
            return exitUsage;
        }
    }
    return files;
}

// Standard input's job once its name is known to be a job file's: spooled before anything is sent.
std::variant<std::unique_ptr<StandardInputJob>, int> standardInputJobOf(const UploadArguments& arguments)
{
    if (!arguments.files.contains(QStringLiteral("-"))) {
        return std::unique_ptr<StandardInputJob>();
    }
    try {
        JobFile::validateName(arguments.standardInputName);
        return std::make_unique<StandardInputJob>(arguments.standardInputName);
    } catch (...) {
        complain(arguments.standardInputName, describeError(std::current_exception()));
        return exitUsage;
    }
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
        const BatchEnd& end = order.end(index);
        if (end.error) {
            failed = true;
            writer.writeNotSent(machines.at(index), files.mid(end.stoppedAt + 1),
                QStringLiteral("Not sent: %1 failed before it.").arg(files.at(end.stoppedAt).fileName()));
        } else {
            writer.writeNotSent(
                machines.at(index), files.mid(end.stoppedAt), QStringLiteral("Not sent: the upload was interrupted."));
        }
    }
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
        const auto send = [&reports, index](auto report) {
            reports.async_send(asio::error_code{}, MachineReport{index, std::move(report)}, asio::detached);
        };
        const BatchReports told{
            [&board, index](const TransferProgress& progress) { board.update(index, progress); }, send};
        asio::co_spawn(context, runBatch(UploadBatch(files, machines.at(index)), upload, told),
            asio::bind_cancellation_slot(cancels.at(static_cast<std::size_t>(index)).slot(),
                [send](const std::exception_ptr&, BatchEnd end) { send(std::move(end)); }));
    }
}

} // namespace

int runUpload(const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    const std::variant<std::unique_ptr<StandardInputJob>, int> input = standardInputJobOf(arguments);
    if (const int* refused = std::get_if<int>(&input)) {
        return *refused;
    }
    const std::variant<QList<JobFile>, int> checked
        = jobFilesOf(arguments.files, std::get<std::unique_ptr<StandardInputJob>>(input).get());
    if (const int* refused = std::get_if<int>(&checked)) {
        return *refused;
    }
    const QList<JobFile>& files = std::get<QList<JobFile>>(checked);
    const QList<Machine>& machines = arguments.machines;
    const ReportWriter writer{arguments.json, files.size() > 1};

    // The command's coroutines and the signals run on this thread; the uploads on network
    // threads of their own, which read the files on the file workers.
    asio::io_context context;
    NetworkThread network(NetworkThread::threadsFor(static_cast<std::size_t>(machines.size())));
    const auto uploader
        = std::make_shared<const CncFileUploader>(std::make_shared<JobFilePool>(), logger, timings.upload);
    ProgressBoard board(context.get_executor(), labelsOf(machines), ProgressBoard::styleFor(arguments.progress));
    ReportOrder order(machines.size(), [&](qsizetype machine, const BatchFileEnd& end) {
        board.finish();
        writer.write(reportOf(machines.at(machine), end));
    });
    // Room for every report, so that no machine waits for the writer.
    MachineReports reports(context, static_cast<std::size_t>(machines.size() * (files.size() + 1)));
    std::vector<asio::cancellation_signal> cancels(static_cast<std::size_t>(machines.size()));
    const UploadOne upload = retryingConnections(
        uploadOnNetworkThreads(network, uploader), arguments.retries, [&board, &writer](const RetryNotice& retry) {
            board.finish();
            writer.writeRetry(retry.machine, retry.file, retry.reason, retry.attempt, retry.count, retry.wait);
        });
    startBatches(context, files, machines, upload, board, reports, cancels);
    bool interrupted = false;
    Interruptions interruptions(context, [&interrupted, &cancels] {
        interrupted = true;
        for (asio::cancellation_signal& cancel : cancels) {
            cancel.emit(asio::cancellation_type::terminal);
        }
    });
    asio::co_spawn(
        context, writeReports(reports, order), [&interruptions](const std::exception_ptr&) { interruptions.stop(); });
    context.run();
    return finishUpload(files, machines, order, writer, interrupted);
}

} // namespace quorvel
