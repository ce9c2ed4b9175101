/*
 * Runs the simulator and the command-line client as real child processes and turns what they print
 * or log into values a test can compare. The constructor reads the simulator's port from its first
 * output line, so address() is usable once construction succeeds. Received packets come back
 * through a log file in the temporary directory, read afresh on each query. Client runs pass
 * through startProgram and then finishCli, in one call or split so that a test can act while the
 * client is running.
 */
#include "e2e/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel::e2e {

namespace {

constexpr int processTimeoutMs = 20000;

QString logPath(const QTemporaryDir& directory)
{
    return directory.filePath(QStringLiteral("packets.log"));
}

} // namespace

SimulatorProcess::SimulatorProcess(const QStringList& options)
{
    // Port 0 leaves the choice of a free port to the system, so several simulators can run side by
    // side.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--folder"), folder(),
        QStringLiteral("--log"), logPath(directory_)};
    arguments << options;
    process_.start(QStringLiteral(QUORVEL_SIM_PATH), arguments);
    if (!process_.waitForStarted(processTimeoutMs)) {
        ADD_FAILURE() << "quorvel-sim did not start";
        return;
    }
    const QDeadlineTimer deadline(processTimeoutMs);
    while (!process_.canReadLine() && !deadline.hasExpired()) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    port_ = line.section(QLatin1Char(':'), -1).toUShort();
    if (port_ == 0) {
        ADD_FAILURE() << "quorvel-sim printed no port: " << line.toStdString();
    }
}

SimulatorProcess::~SimulatorProcess()
{
    // Stopping the child here comes before directory_ is destroyed, so the folder is not removed
    // under a running simulator.
    process_.kill();
    process_.waitForFinished(processTimeoutMs);
}

QString SimulatorProcess::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString SimulatorProcess::errorOutput()
{
    return QString::fromUtf8(process_.readAllStandardError());
}

QList<LoggedPacket> SimulatorProcess::packets() const
{
    QFile file(logPath(directory_));
    QList<LoggedPacket> packets;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return packets;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QString text = QString::fromUtf8(line);
        // "1 fileStart upload /sd/x.nc" becomes 1, "fileStart" and "upload /sd/x.nc": the last
        // section runs to the end of the line and keeps its spaces.
        packets << LoggedPacket{text.section(QLatin1Char(' '), 0, 0).toInt(), text.section(QLatin1Char(' '), 1, 1),
            text.section(QLatin1Char(' '), 2)};
    }
    return packets;
}

bool SimulatorProcess::waitForPacket(const QString& type, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    while (true) {
        for (const LoggedPacket& packet : packets()) {
            if (packet.type == type) {
                return true;
            }
        }
        // The log is read before this check, so even a zero time-out gets one look.
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
}

namespace {

void startProgram(QProcess& process, const QString& program, const QStringList& arguments, const QString& timeScale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value inherited from the shell that runs the tests must not change the waits of a run that
    // asked for no scale.
    environment.remove(QStringLiteral("QUORVEL_TIME_SCALE"));
    if (!timeScale.isEmpty()) {
        environment.insert(QStringLiteral("QUORVEL_TIME_SCALE"), timeScale);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(processTimeoutMs)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
    }
}

} // namespace

void startCli(QProcess& process, const QStringList& arguments, const QString& timeScale)
{
    startProgram(process, QStringLiteral(QUORVEL_CLI_PATH), arguments, timeScale);
}

CliResult finishCli(QProcess& process)
{
    if (!process.waitForFinished(processTimeoutMs)) {
        ADD_FAILURE() << "quorvel-cli did not finish";
        process.kill();
        process.waitForFinished(processTimeoutMs);
    }
    CliResult result;
    // An exit code means nothing after a crash or a kill, so those give -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult runCli(const QStringList& arguments, const QString& timeScale)
{
    QProcess process;
    startCli(process, arguments, timeScale);
    return finishCli(process);
}

CliResult runInstalledCli(const QStringList& arguments, const QString& timeScale)
{
    QProcess process;
    startProgram(process, QStringLiteral(QUORVEL_INSTALLED_CLI_PATH), arguments, timeScale);
    return finishCli(process);
}

} // namespace quorvel::e2e
