#include "cli/CliCommands.h"

#include "base/Caught.h"
#include "base/ConnectionCheckText.h"
#include "base/EscapedText.h"
#include "cli/UploadRound.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "link/NetworkThread.h"
#include "rules/WatchedFileQueue.h"
#include "rules/WatchedFolderScan.h"
#include "transfer/JobFilePool.h"
#include "values/CncFilename.h"
#include "values/FolderEntry.h"
#include "values/JobFile.h"
#include "values/UploadError.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>

namespace quorvel {

namespace {

void writeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printLine(std::FILE* stream, const QString& text)
{
    writeLine(stream, text);
    std::fflush(stream);
}

// A line for people: every name in it (file names, paths, what a machine or an error says of
// them) as terminalText writes it. JSON lines go out through printLine: JSON escapes by itself.
void tell(std::FILE* stream, const QString& text)
{
    printLine(stream, terminalText(text));
}

// SIGINT and SIGTERM: the first calls onFirst and leaves the rest to the caller, a second one
// stops the io_context at once.
class Interruptions {
public:
    Interruptions(asio::io_context& context, std::function<void()> onFirst)
        : context_(context), signals_(context, SIGINT, SIGTERM), onFirst_(std::move(onFirst))
    {
        wait();
    }

    [[nodiscard]] bool interrupted() const { return interrupted_; }
    [[nodiscard]] bool abandoned() const { return abandoned_; }
    // Waits no more, so that the io_context can run out of work.
    void stop() { signals_.cancel(); }

private:
    void wait()
    {
        signals_.async_wait([this](const std::error_code& error, int) {
            if (error) {
                return;
            }
            if (interrupted_) {
                // A second interruption does not wait for the machines any more.
                abandoned_ = true;
                context_.stop();
                return;
            }
            interrupted_ = true;
            // Waiting again first, so that onFirst may stop that wait.
            wait();
            onFirst_();
        });
    }

    asio::io_context& context_;
    asio::signal_set signals_;
    std::function<void()> onFirst_;
    bool interrupted_ = false;
    bool abandoned_ = false;
};

bool isUserCancel(const std::exception_ptr& error)
{
    const std::optional<UploadError> uploadError = caught<UploadError>(error);
    return uploadError && uploadError->kind() == UploadError::Kind::cancelled;
}

FileUploadReport reportOf(const JobFile& file, const MachineUploadResult& result)
{
    FileUploadReport report{file.fileName(), result.machine.id(), CncFilename::remotePath(file.fileName()),
        result.bytesSent, result.elapsed.count(), FileUploadReport::Outcome::arrived, {}};
    if (result.error) {
        report.outcome
            = isUserCancel(result.error) ? FileUploadReport::Outcome::cancelled : FileUploadReport::Outcome::failed;
        report.error = describeError(result.error);
    }
    return report;
}

// Writes the reports: as JSON lines, or as lines for people (arrivals on stdout, failures on
// stderr, named by machine and file where the command has several of them).
struct ReportWriter {
    bool json = false;
    bool nameFiles = false;
    bool nameMachines = false;

    void write(const FileUploadReport& report) const
    {
        if (json) {
            printLine(stdout, jsonLine(report));
            return;
        }
        switch (report.outcome) {
        case FileUploadReport::Outcome::arrived:
            tell(stdout, QStringLiteral("Uploaded %1 to %2 as %3").arg(report.name, report.address, report.remotePath));
            return;
        case FileUploadReport::Outcome::skipped:
            tell(stdout, report.error);
            return;
        case FileUploadReport::Outcome::failed:
        case FileUploadReport::Outcome::cancelled:
        case FileUploadReport::Outcome::notSent:
            break;
        }
        QString prefix;
        if (nameMachines) {
            prefix += report.address + QStringLiteral(": ");
        }
        if (nameFiles) {
            prefix += report.name + QStringLiteral(": ");
        }
        tell(stderr, prefix + report.error);
    }

    // The files a machine did not get, in one line for people or one JSON line each.
    void writeNotSent(const Machine& machine, const QList<JobFile>& files, const QString& reason) const
    {
        if (files.isEmpty()) {
            return;
        }
        if (json) {
            for (const JobFile& file : files) {
                write(FileUploadReport{file.fileName(), machine.id(), CncFilename::remotePath(file.fileName()), 0, 0,
                    FileUploadReport::Outcome::notSent, reason});
            }
            return;
        }
        QStringList names;
        for (const JobFile& file : files) {
            names << file.fileName();
        }
        const QString list = names.join(QStringLiteral(", "));
        tell(stderr,
            nameMachines ? QStringLiteral("%1: not sent: %2").arg(machine.id(), list)
                         : QStringLiteral("Not sent: %1").arg(list));
    }
};

} // namespace

void TerminalSafeLogger::log(LogLevel level, const QString& category, const QString& message)
{
    logger_->log(level, category, terminalText(message));
}

std::optional<QString> notUtf8Refusal(const QString& path)
{
    if (!holdsBytesNotUtf8(path)) {
        return std::nullopt;
    }
    const QString name = path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (holdsBytesNotUtf8(name)) {
        return QStringLiteral("The name of the file \"%1\" is not valid UTF-8, which the machine's upload command "
                              "cannot carry. Rename the file.")
            .arg(terminalText(name));
    }
    return QStringLiteral("The path \"%1\" is not valid UTF-8, so the file cannot be read there. Move the file into "
                          "another folder.")
        .arg(terminalText(path));
}

QString unansweredCheckLine(const Machine& machine)
{
    return unansweredCheckText(terminalText(machine.name),
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(NetworkMachineConnector::defaultTimeout).count()));
}

QString jsonLine(const FileUploadReport& report)
{
    static const char* const outcomes[] = {"arrived", "failed", "cancelled", "notSent", "skipped"};
    QJsonObject object{
        {QStringLiteral("name"), report.name},
        {QStringLiteral("address"), report.address},
        {QStringLiteral("remotePath"), report.remotePath},
        {QStringLiteral("bytes"), report.bytes},
        {QStringLiteral("seconds"), std::round(report.seconds * 1000) / 1000},
        {QStringLiteral("outcome"), QLatin1String(outcomes[static_cast<int>(report.outcome)])},
        {QStringLiteral("error"),
            report.outcome == FileUploadReport::Outcome::arrived ? QJsonValue() : QJsonValue(report.error)},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

int runUpload(const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    // Every file is looked at before anything is sent.
    QList<JobFile> files;
    for (const QString& path : arguments.files) {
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
    const ReportWriter writer{arguments.json, files.size() > 1, arguments.machines.size() > 1};

    // Everything below runs on this thread: the engine's callbacks and the signals come through
    // the one io_context.
    asio::io_context context;
    // The uploads run on network threads of their own and read the files on file workers.
    NetworkThread network(NetworkThread::threadsFor(static_cast<std::size_t>(arguments.machines.size())));
    const auto jobFiles = std::make_shared<JobFilePool>();
    std::unique_ptr<UploadRound> round;
    Interruptions interruptions(context, [&round] {
        if (round) {
            round->cancel();
        }
    });
    QList<Machine> going = arguments.machines;
    // The machines whose batch ended early, with the index of the file that failed there.
    QHash<QString, qsizetype> failedAt;
    qsizetype next = 0;
    std::function<void()> sendNext = [&] {
        if (interruptions.interrupted() || going.isEmpty() || next == files.size()) {
            interruptions.stop();
            return;
        }
        const qsizetype index = next++;
        const JobFile& file = files.at(index);
        round = std::make_unique<UploadRound>(context, network, jobFiles, file, going, timings.upload, logger,
            !arguments.quiet, [&, index, file](const std::vector<MachineUploadResult>& results) {
                for (const MachineUploadResult& result : results) {
                    writer.write(reportOf(file, result));
                    if (result.error) {
                        const QString id = result.machine.id();
                        failedAt.insert(id, index);
                        going.removeIf([&id](const Machine& machine) { return machine.id() == id; });
                    }
                }
                // The round goes once its last callback has returned.
                asio::post(context, [&] {
                    round.reset();
                    sendNext();
                });
            });
    };
    sendNext();
    context.run();
    if (interruptions.abandoned()) {
        return exitInterrupted;
    }
    round.reset();

    for (const Machine& machine : arguments.machines) {
        const auto failed = failedAt.constFind(machine.id());
        if (failed != failedAt.cend()) {
            writer.writeNotSent(machine, files.mid(*failed + 1),
                QStringLiteral("Not sent: %1 failed before it.").arg(files.at(*failed).fileName()));
        } else {
            writer.writeNotSent(machine, files.mid(next), QStringLiteral("Not sent: the upload was interrupted."));
        }
    }
    if (interruptions.interrupted()) {
        return exitInterrupted;
    }
    return failedAt.isEmpty() ? exitSuccess : exitFailure;
}

int runWatch(const WatchArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    const QDir folder(QDir(arguments.folder).absolutePath());
    const std::optional<QList<FolderEntry>> baseline = FolderEntry::list(folder.path());
    if (!baseline) {
        tell(stderr, QStringLiteral("Cannot read the folder \"%1\".").arg(folder.path()));
        return exitUsage;
    }
    // What the folder holds now stays where it is.
    WatchedFolderScan scan(*baseline, timings.watch.settleTime);
    WatchedFileQueue queue;
    QList<UploadRecord> records;
    const ReportWriter writer{arguments.json, false, false};

    asio::io_context context;
    asio::steady_timer listing(context);
    NetworkThread network;
    const auto jobFiles = std::make_shared<JobFilePool>();
    std::unique_ptr<UploadRound> round;
    bool cutShort = false;
    bool stopping = false;
    std::function<void()> sendNext;
    Interruptions interruptions(context, [&] {
        stopping = true;
        listing.cancel();
        if (round) {
            cutShort = true;
            round->cancel();
        } else {
            asio::post(context, sendNext);
        }
    });
    sendNext = [&] {
        if (stopping) {
            interruptions.stop();
            return;
        }
        if (round) {
            return;
        }
        const QueueRelease release = queue.takeNext(arguments.machine, false, records, QDateTime::currentDateTimeUtc());
        for (const SkippedJobFile& skipped : release.skipped) {
            writer.write(FileUploadReport{skipped.file.fileName(), arguments.machine.id(),
                CncFilename::remotePath(skipped.file.fileName()), 0, 0, FileUploadReport::Outcome::skipped,
                skipped.reason});
        }
        if (!release.upload) {
            return;
        }
        const JobFile file = *release.upload;
        round = std::make_unique<UploadRound>(context, network, jobFiles, file, QList<Machine>{arguments.machine},
            timings.upload, logger, !arguments.quiet, [&, file](const std::vector<MachineUploadResult>& results) {
                const MachineUploadResult& result = results.front();
                writer.write(reportOf(file, result));
                if (!result.error) {
                    records.prepend(
                        UploadRecord{result.machine.id(), file.id(), file.size, QDateTime::currentDateTimeUtc()});
                }
                asio::post(context, [&] {
                    round.reset();
                    sendNext();
                });
            });
    };
    std::function<void()> listFolder = [&] {
        if (const std::optional<QList<FolderEntry>> entries = FolderEntry::list(folder.path())) {
            for (const FolderEntry& entry : scan.update(*entries, std::chrono::steady_clock::now())) {
                try {
                    queue.add(JobFile::fromLocation(QUrl::fromLocalFile(folder.filePath(entry.name))));
                } catch (...) {
                    // Gone again before it could be taken.
                    tell(stderr, describeError(std::current_exception()));
                }
            }
        }
        sendNext();
        // The next listing: after the interval, or when a settling file is due if that is sooner.
        std::chrono::milliseconds wait = timings.watch.rescanInterval;
        if (const std::optional<WatchedFolderScan::TimePoint> due = scan.nextSettleTime()) {
            const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
            wait = std::clamp(untilDue, std::chrono::milliseconds(0), wait);
        }
        listing.expires_after(wait);
        listing.async_wait([&](const std::error_code& error) {
            if (!error && !stopping) {
                listFolder();
            }
        });
    };
    tell(stderr, QStringLiteral("Watching %1 \u2192 %2 (Ctrl-C ends)").arg(folder.path(), arguments.machine.id()));
    listFolder();
    context.run();
    if (interruptions.abandoned()) {
        return exitInterrupted;
    }
    round.reset();
    return cutShort ? exitInterrupted : exitSuccess;
}

QString discoveredMachineLine(const Machine& machine)
{
    return escapedControlCharacters(machine.name) + QLatin1Char('\t') + machine.id() + QLatin1Char('\t')
        + connectionStatusText(machine.status);
}

int runDiscover(const DiscoverArguments& arguments)
{
    asio::io_context context;
    LANMachineDiscoverer discoverer(context, arguments.port.value_or(LANMachineDiscoverer::defaultPort));
    std::exception_ptr error;
    const bool json = arguments.json;
    // One flush per burst of machines rather than one per machine: the flush is queued behind the
    // burst, which the discoverer reports in one go.
    bool flushQueued = false;
    TaskHandlePtr task = discoverer.discover(
        arguments.duration,
        [json, &flushQueued, &context](const Machine& machine) {
            writeLine(stdout,
                json ? QString::fromUtf8(QJsonDocument(machine.toJson()).toJson(QJsonDocument::Compact))
                     : discoveredMachineLine(machine));
            if (!std::exchange(flushQueued, true)) {
                asio::post(context, [&flushQueued] {
                    flushQueued = false;
                    std::fflush(stdout);
                });
            }
        },
        [&error](std::exception_ptr end) { error = std::move(end); });
    context.run();
    task.reset();
    std::fflush(stdout);
    if (error) {
        tell(stderr, describeError(error));
        return exitFailure;
    }
    return exitSuccess;
}

int runCheck(const CheckArguments& arguments, const CliTimings& timings)
{
    asio::io_context context;
    NetworkMachineConnector connector(context, timings.check);
    std::exception_ptr error;
    TaskHandlePtr task
        = connector.checkConnection(arguments.machine, [&error](std::exception_ptr end) { error = std::move(end); });
    context.run();
    task.reset();
    if (error) {
        const std::optional<UploadError> uploadError = caught<UploadError>(error);
        // The connector's time-out is the upload's error; for a check it names the machine.
        tell(stderr,
            uploadError && uploadError->kind() == UploadError::Kind::timedOut ? unansweredCheckLine(arguments.machine)
                                                                              : describeError(error));
        return exitFailure;
    }
    printLine(stdout, QStringLiteral("connected"));
    return exitSuccess;
}

} // namespace quorvel
