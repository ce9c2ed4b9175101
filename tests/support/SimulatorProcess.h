#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace quorvel::testing {

// One packet line of the simulator's log: "CONNECTION TYPE DETAILS".
struct LoggedPacket {
    int connection = 0;
    QString type;
    QString details;

    bool operator==(const LoggedPacket&) const = default;
};

// quorvel-sim running as a child process on a free loopback port, writing into a folder of its
// own and, unless told otherwise, logging every packet it receives. Killed when the object goes
// away. Throws std::runtime_error when the simulator does not start.
class SimulatorProcess {
public:
    // Measurements turn the log off: a line per packet costs the simulator time.
    enum class PacketLog { kept, off };

    // `options` follow the port, folder and log options on the simulator's command line; its
    // folder goes under `parentFolder`, or the system's temporary folder when that is empty.
    explicit SimulatorProcess(
        const QStringList& options = {}, PacketLog packetLog = PacketLog::kept, const QString& parentFolder = {});
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    [[nodiscard]] quint16 port() const { return port_; }
    // "127.0.0.1:PORT"
    [[nodiscard]] QString address() const;
    [[nodiscard]] QString folder() const { return directory_.filePath(QStringLiteral("gcodes")); }
    // The content of the file of that name in the simulator's folder; empty when there is none.
    [[nodiscard]] QByteArray received(const QString& name) const;
    // Every entry of the simulator's folder, hidden ones included, sorted by name.
    [[nodiscard]] QStringList folderEntries() const;
    // Waits until the folder holds exactly `entries`; false after the time-out.
    [[nodiscard]] bool waitForFolder(const QStringList& entries, std::chrono::milliseconds timeout) const;
    // The threads of the simulator's process right now.
    [[nodiscard]] int threadCount() const;
    [[nodiscard]] QList<LoggedPacket> packets() const;
    // Waits until the log holds `count` packets of that type; false after the time-out.
    [[nodiscard]] bool waitForPacket(const QString& type, std::chrono::milliseconds timeout, int count = 1) const;
    [[nodiscard]] QString errorOutput();
    void signal(int number) const;
    // The exit status once the simulator ended by itself within the time-out; nothing otherwise.
    [[nodiscard]] std::optional<int> exitStatus(std::chrono::milliseconds timeout);

private:
    [[nodiscard]] QString logPath() const { return directory_.filePath(QStringLiteral("packets.log")); }

    QTemporaryDir directory_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace quorvel::testing
