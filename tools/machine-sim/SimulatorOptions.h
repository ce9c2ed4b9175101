#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quorvel::sim {

// In which order the simulated machine asks for the chunks of a file.
enum class ChunkOrder { ascending, descending, shuffled };

// What the simulated machine does, and which faults it shows. Every fault is off by default.
struct SimulatorOptions {
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString folder = QStringLiteral(".");
    std::optional<QString> logPath;
    bool once = false;

    // The file type reported to the capability query; absent: the query goes unanswered.
    std::optional<QString> fileType = QStringLiteral("gcode");
    ChunkOrder order = ChunkOrder::ascending;
    quint32 seed = 1;
    bool askDigest = false;
    int repeatEvery = 0;
    int retryEvery = 0;
    int requestsPerWrite = 1;
    bool chatter = false;
    bool junk = false;
    int pieceSize = 0;
    std::chrono::milliseconds latency{0};

    // Counted in chunks received; the fault happens before the next chunk is asked for.
    std::optional<int> silentAfter;
    std::optional<int> cancelAfter;
    std::optional<int> closeAfter;
    std::optional<int> invalidChunkAfter;
    // Reports the end of the file, though chunks are still missing.
    std::optional<int> endAfter;
    // Spent checking the stored file before the end of the file is reported.
    std::chrono::milliseconds checkTime{0};

    bool announce = false;
    QString announceHost = QStringLiteral("127.0.0.1");
    quint16 announcePort = 3333;
    std::chrono::milliseconds announceInterval{1000};
    QString name = QStringLiteral("Quorvel Simulator");
    bool busy = false;

    bool operator==(const SimulatorOptions&) const = default;
};

// The outcome of reading the command line: options to run with, or a text to print and an exit status.
struct SimulatorCommandLine {
    std::optional<SimulatorOptions> options;
    QString message;
    int exitStatus = 0;
};

[[nodiscard]] SimulatorCommandLine parseSimulatorCommandLine(const QStringList& arguments);

} // namespace quorvel::sim
