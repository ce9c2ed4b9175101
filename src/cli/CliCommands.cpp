#include "cli/CliCommands.h"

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

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace quorvel {

namespace {

void printLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The one end of a service operation, handed from the network thread to the main thread.
class EndWaiter {
public:
    void complete(std::exception_ptr error)
    {
        // Notified under the lock: the waiter may destroy this object as soon as it sees ended_.
        const std::scoped_lock lock(mutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
        error_ = std::move(error);
        condition_.notify_all();
    }

    std::exception_ptr wait()
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return ended_; });
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool ended_ = false;
    std::exception_ptr error_;
};

// While it exists, SIGINT and SIGTERM (and SIGUSR1, which wakes the waiting thread) are held
// for sigwait in every thread started meanwhile, instead of ending the process.
class HeldSignals {
public:
    HeldSignals()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals()
    {
        // A wake-up that came after the last look would end the process once unblocked.
        sigset_t wake{};
        sigemptyset(&wake);
        sigaddset(&wake, SIGUSR1);
        const timespec noWait{};
        while (sigtimedwait(&wake, nullptr, &noWait) == SIGUSR1) { }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

    // The next held signal.
    int wait() const
    {
        int signal = 0;
        sigwait(&set_, &signal);
        return signal;
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

struct UploadOutcome {
    bool ended = false;
    std::exception_ptr error;
};

} // namespace

int runUpload(const UploadArguments& arguments, const TimeScale& scale, std::shared_ptr<Logger> logger)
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

    const HeldSignals heldSignals;
    const pthread_t mainThread = pthread_self();
    std::mutex mutex;
    std::vector<UploadOutcome> outcomes(static_cast<std::size_t>(count));
    bool interrupted = false;
    {
        NetworkThread network;
        std::vector<std::shared_ptr<CncFileUploader>> uploaders;
        std::vector<TaskHandlePtr> tasks;
        for (qsizetype index = 0; index < count; ++index) {
            auto uploader = std::make_shared<CncFileUploader>(network.context(), logger, scale.scaled(UploadTimings{}));
            uploaders.push_back(uploader);
            tasks.push_back(uploader->upload(
                file, arguments.machines.at(index),
                [&board, index](const TransferProgress& progress) { board.update(index, progress); },
                [&mutex, &outcomes, index, mainThread](std::exception_ptr error) {
                    {
                        const std::scoped_lock lock(mutex);
                        outcomes[static_cast<std::size_t>(index)] = UploadOutcome{true, std::move(error)};
                    }
                    pthread_kill(mainThread, SIGUSR1);
                }));
        }

        const auto allEnded = [&] {
            const std::scoped_lock lock(mutex);
            return std::all_of(
                outcomes.begin(), outcomes.end(), [](const UploadOutcome& outcome) { return outcome.ended; });
        };
        while (!allEnded()) {
            const int signal = heldSignals.wait();
            if (signal == SIGUSR1) {
                continue;
            }
            if (interrupted) {
                // A second interruption does not wait for the machines any more.
                return exitInterrupted;
            }
            interrupted = true;
            for (const auto& uploader : uploaders) {
                uploader->cancel();
            }
        }
        tasks.clear();
    }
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

int runDiscover(const DiscoverArguments& arguments)
{
    NetworkThread network;
    LANMachineDiscoverer discoverer(network.context(), arguments.port.value_or(LANMachineDiscoverer::defaultPort));
    EndWaiter end;
    const bool json = arguments.json;
    TaskHandlePtr task = discoverer.discover(
        arguments.duration,
        [json](const Machine& machine) {
            if (json) {
                printLine(stdout, QString::fromUtf8(QJsonDocument(machine.toJson()).toJson(QJsonDocument::Compact)));
            } else {
                printLine(stdout,
                    machine.name + QLatin1Char('\t') + machine.id() + QLatin1Char('\t')
                        + connectionStatusText(machine.status));
            }
        },
        [&end](std::exception_ptr error) { end.complete(std::move(error)); });
    const std::exception_ptr error = end.wait();
    task.reset();
    if (error) {
        printLine(stderr, describeError(error));
        return exitFailure;
    }
    return exitSuccess;
}

int runCheck(const CheckArguments& arguments, const TimeScale& scale)
{
    NetworkThread network;
    NetworkMachineConnector connector(network.context(), scale.scaled(NetworkMachineConnector::defaultTimeout));
    EndWaiter end;
    TaskHandlePtr task = connector.checkConnection(
        arguments.machine, [&end](std::exception_ptr error) { end.complete(std::move(error)); });
    const std::exception_ptr error = end.wait();
    task.reset();
    if (error) {
        printLine(stderr, describeError(error));
        return exitFailure;
    }
    printLine(stdout, QStringLiteral("connected"));
    return exitSuccess;
}

} // namespace quorvel
