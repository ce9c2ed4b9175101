/*
 * Reads the command line, prepares the folder and the log, then runs the machine and the optional
 * announcer on one io_context until a signal or a finished upload stops it. The exit status is 2
 * for a bad command line, folder or log, and 1 for a system error or, with once, a failed upload.
 */
#include "MachineAnnouncer.h"
#include "PacketLog.h"
#include "SimulatedMachine.h"
#include "SimulatorOptions.h"

#include <QDir>
#include <QStringList>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <cstdio>
#include <memory>

namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    return arguments;
}

int fail(const QString& text, int status)
{
    std::fprintf(stderr, "quorvel-sim: %s\n", text.toLocal8Bit().constData());
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quorvel::sim;
    const SimulatorCommandLine commandLine = parseSimulatorCommandLine(argumentList(argc, argv));
    // No options means there is only a text to print: mistakes go to stderr with their status,
    // help and version to stdout with 0.
    if (!commandLine.options) {
        if (commandLine.exitStatus != 0) {
            return fail(commandLine.message, commandLine.exitStatus);
        }
        std::printf("%s\n", commandLine.message.toLocal8Bit().constData());
        return 0;
    }
    const SimulatorOptions& options = *commandLine.options;
    if (!QDir().mkpath(options.folder)) {
        return fail(QStringLiteral("cannot make the folder %1").arg(options.folder), 2);
    }
    PacketLog log(options.logPath);
    if (!log.isOpen()) {
        return fail(QStringLiteral("cannot write the log %1").arg(options.logPath.value_or(QString())), 2);
    }

    try {
        asio::io_context context;
        // Declared after the context and before the announcer, so both are destroyed while the
        // context still exists.
        SimulatedMachine machine(context, options, log);
        std::unique_ptr<MachineAnnouncer> announcer;
        if (options.announce) {
            // Takes the port from the bound acceptor, as options.port may be 0.
            announcer = std::make_unique<MachineAnnouncer>(context, options, machine.port());
        }
        asio::signal_set stopSignals(context, SIGINT, SIGTERM);
        stopSignals.async_wait([&context](const std::error_code&, int) { context.stop(); });

        // Only queues the accept coroutine; it first runs inside context.run().
        machine.start();
        if (announcer) {
            announcer->start();
        }
        std::printf("listening on %s:%u\n", options.listenAddress.toLocal8Bit().constData(), machine.port());
        // Stdout is buffered when piped, so a program waiting for the port would otherwise not see
        // the line while run() blocks.
        std::fflush(stdout);
        context.run();
        return machine.exitStatus();
    } catch (const std::system_error& error) {
        return fail(QString::fromStdString(error.code().message()), 1);
    }
}
