/*
 * Runs the simulator as a child process and lets a test watch it from outside. The constructor
 * returns only once the child has printed its port, so a finished object has a non-zero one. Later
 * state comes from the child's folder, its packet log and /proc, read afresh on each call; the
 * folder and packet waits repeat those reads in one shared polling loop. The destructor ends the
 * child before the temporary folder is removed.
 */
#include "support/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <csignal>

namespace quorvel::testing {

namespace {

constexpr int processTimeoutMs = 20000;

QString temporaryTemplate(const QString& parentFolder)
{
    const QString parent = parentFolder.isEmpty() ? QDir::tempPath() : parentFolder;
    return QDir(parent).filePath(QStringLiteral("quorvel-sim-XXXXXX"));
}

// Looks every few milliseconds whether `holds` is true yet; false once the time is up.
bool pollUntil(std::chrono::milliseconds timeout, const std::function<bool()>& holds)
{
    // The condition is looked at before the clock, so it gets one look even with a time-out of
    // zero, and another after the last sleep.
    const QDeadlineTimer deadline(timeout);
    while (!holds()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

} // namespace

SimulatorProcess::SimulatorProcess(const QStringList& options, PacketLog packetLog, const QString& parentFolder)
    : directory_(temporaryTemplate(parentFolder))
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--folder"), folder()};
    if (packetLog == PacketLog::kept) {
        arguments << QStringLiteral("--log") << logPath();
    }
    arguments << options;
    process_.start(QStringLiteral(QUORVEL_SIM_PATH), arguments);
    if (!process_.waitForStarted(processTimeoutMs)) {
        throw std::runtime_error("quorvel-sim did not start: " + process_.errorString().toStdString());
    }
    const QRegularExpression listening(QStringLiteral("^listening on .*:(\\d+)$"));
    const QDeadlineTimer deadline(processTimeoutMs);
    QString lines;
    while (port_ == 0 && !deadline.hasExpired()) {
        // Lines already buffered are used up first, since waitForReadyRead() waits for new data
        // only; it gives false when the child exits or the time left runs out, which ends the
        // search.
        if (!process_.canReadLine() && !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        while (port_ == 0 && process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            lines += line + QLatin1Char('\n');
            port_ = listening.match(line).captured(1).toUShort();
        }
    }
    if (port_ == 0) {
        // The destructor does not run when the constructor throws; the QProcess member's own
        // destructor kills the child then.
        throw std::runtime_error("quorvel-sim printed no port: " + (lines + errorOutput()).toStdString());
    }
}

SimulatorProcess::~SimulatorProcess()
{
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

QByteArray SimulatorProcess::received(const QString& name) const
{
    QFile file(QDir(folder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList SimulatorProcess::folderEntries() const
{
    return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool SimulatorProcess::waitForFolder(const QStringList& entries, std::chrono::milliseconds timeout) const
{
    // The lists are compared in order, so `entries` must be sorted by name, as folderEntries()
    // returns them.
    return pollUntil(timeout, [&] { return folderEntries() == entries; });
}

int SimulatorProcess::threadCount() const
{
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/task").arg(process_.processId()))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

QList<LoggedPacket> SimulatorProcess::packets() const
{
    QFile file(logPath());
    QList<LoggedPacket> packets;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return packets;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QString text = QString::fromUtf8(line);
        // The third part runs to the end of the line, spaces included: "2 TYPE a b" gives
        // connection 2, type "TYPE" and details "a b".
        packets << LoggedPacket{text.section(QLatin1Char(' '), 0, 0).toInt(), text.section(QLatin1Char(' '), 1, 1),
            text.section(QLatin1Char(' '), 2)};
    }
    return packets;
}

bool SimulatorProcess::waitForPacket(const QString& type, std::chrono::milliseconds timeout, int count) const
{
    return pollUntil(timeout, [&] {
        const QList<LoggedPacket> logged = packets();
        return std::count_if(logged.begin(), logged.end(), [&](const LoggedPacket& packet) {
            return packet.type == type;
        }) >= count;
    });
}

void SimulatorProcess::signal(int number) const
{
    ::kill(static_cast<pid_t>(process_.processId()), number);
}

std::optional<int> SimulatorProcess::exitStatus(std::chrono::milliseconds timeout)
{
    // A child ended by an unhandled signal is no NormalExit, so it gives nothing, just as a
    // time-out does.
    if (!process_.waitForFinished(static_cast<int>(timeout.count())) || process_.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return process_.exitCode();
}

} // namespace quorvel::testing
