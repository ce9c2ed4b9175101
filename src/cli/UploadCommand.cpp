// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "cli/CliCommands.h"
#include "cli/CommandOutput.h"
#include "cli/ProgressBoard.h"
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

#include <unistd.h>

#include <csignal>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

namespace {

// What one machine's batch told the command: a file's end, or the batch's.
struct MachineReport {
    qsizetype machine = 0;
    std::variant<BatchFileEnd, BatchEnd> report;
};
using MachineReports = asio::experimental::channel<void(asio::error_code, MachineReport)>;

// Writes the machines' reports in the order of the files, and for each file in the order of the
// machines, whichever machine got there first.
class ReportOrder {
public:
    ReportOrder(const QList<Machine>& machines, const ReportWriter& writer, ProgressBoard& board)
        : machines_(machines),
          writer_(writer),
          board_(board),
          files_(static_cast<std::size_t>(machines.size())),
          ends_(static_cast<std::size_t>(machines.size()))
    { }

    void take(MachineReport report)
    {
        const auto machine = static_cast<std::size_t>(report.machine);
        if (auto* end = std::get_if<BatchEnd>(&report.report)) {
            ends_[machine] = std::move(*end);
        } else {
            files_[machine].push_back(std::get<BatchFileEnd>(std::move(report.report)));
        }
        writeWhatIsComplete();
    }

    [[nodiscard]] bool allEnded() const
    {
        return std::ranges::all_of(ends_, [](const std::optional<BatchEnd>& end) { return end.has_value(); });
    }
    // Once allEnded(): each machine's end, in the order of the machines.
    [[nodiscard]] const BatchEnd& end(qsizetype machine) const { return *ends_[static_cast<std::size_t>(machine)]; }

private:
    // A file's lines go out once every machine has reported it or ended without it.
    void writeWhatIsComplete()
    {
        for (;;) {
            bool anyReported = false;
            for (std::size_t machine = 0; machine < files_.size(); ++machine) {
                if (files_[machine].size() <= written_ && !ends_[machine]) {
                    return;
                }
                anyReported = anyReported || files_[machine].size() > written_;
            }
            if (!anyReported) {
                return;
            }
            board_.finish();
            for (std::size_t machine = 0; machine < files_.size(); ++machine) {
                if (files_[machine].size() > written_) {
                    writer_.write(reportOf(machines_.at(static_cast<qsizetype>(machine)), files_[machine][written_]));
                }
            }
            ++written_;
        }
    }

    const QList<Machine>& machines_;
    const ReportWriter& writer_;
    ProgressBoard& board_;
    std::vector<std::vector<BatchFileEnd>> files_;
    std::vector<std::optional<BatchEnd>> ends_;
    std::size_t written_ = 0;
};

asio::awaitable<void> writeReports(MachineReports& reports, ReportOrder& order)
{
    while (!order.allEnded()) {
        order.take(co_await reports.async_receive(asio::use_awaitable));
    }
}

// Every file is looked at before anything is sent: the files, or the exit status of a refusal.
std::variant<QList<JobFile>, int> jobFilesOf(const QStringList& paths)
{
    QList<JobFile> files;
    for (const QString& path : paths) {
        if (const std::optional<QString> refusal = notUtf8Refusal(path)) {
            tell(stderr, *refusal);
            return exitUsage;
        }
        try {
            files << JobFile::fromLocation(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        } catch (...) {
            tell(stderr, describeError(std::current_exception()));
            return exitUsage;
        }
    }
    return files;
}

QStringList labelsOf(const QList<Machine>& machines)
{
    QStringList labels;
    for (const Machine& machine : machines) {
        labels << machine.id();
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

} // namespace

int runUpload(const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    const std::variant<QList<JobFile>, int> checked = jobFilesOf(arguments.files);
    if (const int* refused = std::get_if<int>(&checked)) {
        return *refused;
    }
    const QList<JobFile>& files = std::get<QList<JobFile>>(checked);
    const QList<Machine>& machines = arguments.machines;
    const ReportWriter writer{arguments.json, files.size() > 1, machines.size() > 1};

    // The command's coroutines and the signals run on this thread; the uploads on network
    // threads of their own, which read the files on the file workers.
    asio::io_context context;
    NetworkThread network(NetworkThread::threadsFor(static_cast<std::size_t>(machines.size())));
    const auto jobFiles = std::make_shared<JobFileWorkers>();
    const UploadOne upload = uploadOnNetworkThreads(network, jobFiles, logger, timings.upload);
    ProgressBoard board(labelsOf(machines), !arguments.quiet && isatty(STDERR_FILENO) != 0);
    ReportOrder order(machines, writer, board);
    // Room for every report, so that no machine waits for the writer.
    MachineReports reports(context, static_cast<std::size_t>(machines.size() * (files.size() + 1)));
    std::vector<asio::cancellation_signal> cancels(static_cast<std::size_t>(machines.size()));
    for (qsizetype index = 0; index < machines.size(); ++index) {
        const auto send = [&reports, index](auto report) {
            reports.async_send(asio::error_code{}, MachineReport{index, std::move(report)}, asio::detached);
        };
        const BatchReports told{
            [&board, index](const TransferProgress& progress) { board.update(index, progress); }, send};
        asio::co_spawn(context, runBatch(UploadBatch(files, machines.at(index)), upload, told),
            asio::bind_cancellation_slot(cancels[static_cast<std::size_t>(index)].slot(),
                [send](const std::exception_ptr&, BatchEnd end) { send(std::move(end)); }));
    }

    bool interrupted = false;
    asio::signal_set interrupts(context, SIGINT, SIGTERM);
    asio::cancellation_signal endOfSignals;
    asio::co_spawn(context,
        onInterruptions(interrupts,
            [&interrupted, &cancels] {
                interrupted = true;
                for (asio::cancellation_signal& cancel : cancels) {
                    cancel.emit(asio::cancellation_type::terminal);
                }
            }),
        asio::bind_cancellation_slot(endOfSignals.slot(), asio::detached));
    asio::co_spawn(context, writeReports(reports, order), [&endOfSignals, &board](const std::exception_ptr&) {
        board.finish();
        endOfSignals.emit(asio::cancellation_type::terminal);
    });
    context.run();
    return finishUpload(files, machines, order, writer, interrupted);
}

} // namespace quorvel
