#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace quorvel::e2e {

// One packet line of the simulator's log: "CONNECTION TYPE DETAILS".
struct LoggedPacket {
    int connection = 0;
    QString type;
    QString details;

    bool operator==(const LoggedPacket&) const = default;
};

// quorvel-sim running as a child process on a free loopback port, writing into a folder of its
// own and logging every packet it receives. Killed when the object goes away.
class SimulatorProcess {
public:
    explicit SimulatorProcess(const QStringList& options = {});
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    [[nodiscard]] quint16 port() const { return port_; }
    // "127.0.0.1:PORT"
    [[nodiscard]] QString address() const;
    [[nodiscard]] QString folder() const { return directory_.filePath(QStringLiteral("gcodes")); }
    [[nodiscard]] QList<LoggedPacket> packets() const;
    // Waits until the log holds a packet of that type; false after the time-out.
    [[nodiscard]] bool waitForPacket(const QString& type, std::chrono::milliseconds timeout) const;
    [[nodiscard]] QString errorOutput();

private:
    QTemporaryDir directory_;
    QProcess process_;
    quint16 port_ = 0;
};

// The outcome of one quorvel-cli run.
struct CliResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs quorvel-cli-test (quorvel-cli with the hook that shrinks its waits) to its end (at most a
// few seconds), with QUORVEL_TIME_SCALE set when scale is given.
[[nodiscard]] CliResult runCli(const QStringList& arguments, const QString& timeScale = QString());
// The same with quorvel-cli as it is installed.
[[nodiscard]] CliResult runInstalledCli(const QStringList& arguments, const QString& timeScale = QString());

// Starts quorvel-cli without waiting for it.
void startCli(QProcess& process, const QStringList& arguments, const QString& timeScale = QString());

[[nodiscard]] CliResult finishCli(QProcess& process);

} // namespace quorvel::e2e
