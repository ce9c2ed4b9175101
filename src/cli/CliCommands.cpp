#include "cli/CliCommands.h"

#include "base/EscapedText.h"
#include "cli/ProgressBoard.h"
#include "core/JobFile.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "link/NetworkThread.h"
#include "transfer/CncFileUploader.h"
#include "transfer/CncFilename.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>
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

struct UploadOutcome {
    bool ended = false;
    std::exception_ptr error;
};

} // namespace

int runUpload(const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger)
{
    JobFile file;
    try {
        file = JobFile::fromLocation(QUrl::fromLocalFile(QFileInfo(arguments.file).absoluteFilePath()));
    } catch (...) {
        printLine(stderr, describeError(std::current_exception()));
        return exitUsage;
    }

    const qsizetype count = arguments.machines.size();
    QStringList labels;
    for (const Machine& machine : arguments.machines) {
        labels << machine.id();
    }
    ProgressBoard board(labels, !arguments.quiet && isatty(STDERR_FILENO) != 0);

    // Everything below runs on this thread: the engine's callbacks and the signals come through
    // this io_context. The uploads run on network threads and file workers of their own, which
    // read and digest the file once for all machines; both outlive every upload's handle.
    asio::io_context context;
    const auto files = std::make_shared<JobFileWorkers>();
    NetworkThread network(NetworkThread::threadsFor(std::size_t(count)));
    asio::signal_set interruptions(context, SIGINT, SIGTERM);
    std::vector<UploadOutcome> outcomes(static_cast<std::size_t>(count));
    std::vector<std::shared_ptr<CncFileUploader>> uploaders;
    std::vector<TaskHandlePtr> tasks;
    qsizetype running = count;
    bool interrupted = false;
    bool abandoned = false;
    std::function<void()> awaitSignal = [&] {
        interruptions.async_wait([&](const std::error_code& error, int) {
            if (error) {
                return;
            }
            if (interrupted) {
                // A second interruption does not wait for the machines any more.
                abandoned = true;
                context.stop();
                return;
            }
            interrupted = true;
            for (const auto& uploader : uploaders) {
                uploader->cancel();
            }
            awaitSignal();
        });
    };
    awaitSignal();
    for (qsizetype index = 0; index < count; ++index) {
        auto uploader = std::make_shared<CncFileUploader>(network.nextContext(), files, logger, timings.upload);
        uploaders.push_back(uploader);
        tasks.push_back(uploader->upload(
            file, arguments.machines.at(index),
            [&context, &board, index](const TransferProgress& progress) {
                asio::post(context, [&board, index, progress] { board.update(index, progress); });
            },
            [&, index](std::exception_ptr error) {
                asio::post(context, [&, index, error = std::move(error)] {
                    outcomes[static_cast<std::size_t>(index)] = UploadOutcome{true, error};
                    if (--running == 0) {
                        interruptions.cancel();
                    }
                });
            }));
    }
    context.run();
    if (abandoned) {
        return exitInterrupted;
    }
    tasks.clear();
    board.finish();

    bool failed = false;
    const QString remotePath = CncFilename::remotePath(file.fileName());
    for (qsizetype index = 0; index < count; ++index) {
        const Machine& machine = arguments.machines.at(index);
        const std::exception_ptr& error = outcomes[static_cast<std::size_t>(index)].error;
        if (!error) {
            printLine(stdout, QStringLiteral("Uploaded %1 to %2 as %3").arg(file.fileName(), machine.id(), remotePath));
            continue;
        }
        failed = true;
        const QString text = describeError(error);
        printLine(stderr, count == 1 ? text : QStringLiteral("%1: %2").arg(machine.id(), text));
    }
    if (interrupted) {
        return exitInterrupted;
    }
    return failed ? exitFailure : exitSuccess;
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
        printLine(stderr, describeError(error));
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
        printLine(stderr, describeError(error));
        return exitFailure;
    }
    printLine(stdout, QStringLiteral("connected"));
    return exitSuccess;
}

} // namespace quorvel
