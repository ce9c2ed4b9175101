#pragma once

#include "PacketLog.h"
#include "SimulatorOptions.h"
#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"
#include "protocol/CncPacketView.h"

#include "ArrivingFileDigest.h"
#include "ConnectionSocket.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <vector>

namespace quorvel::sim {

enum class ConnectionOutcome { noUpload, stored, failed };

// One TCP connection to the simulated machine: answers the capability query and drives at most one
// upload the way a machine does, with the faults the options ask for. The peer's packets go to the log.
// Served by one thread with blocking calls: a receive per arrival and a send per write, nothing else
// between a request and its answer.
class SimulatedConnection {
public:
    // Takes over the connected socket's descriptor. Once `stop` is set, the socket is shut down and
    // every wait ends, so serve() returns promptly.
    SimulatedConnection(int descriptor, const SimulatorOptions& options, PacketLog& log, int id, std::stop_token stop);

    // Runs until the peer closes the connection (or the machine does, as a fault).
    ConnectionOutcome serve();

private:
    ConnectionOutcome transfer(const QByteArray& command);
    // Tells the peer that the machine gives up on the transfer.
    void refuse(const QString& reason);
    // The next packet of the peer, its payload valid until the next receive; nothing once the
    // connection is closed.
    std::optional<CncPacketView> receive();
    // Appends what the peer sent to the parser; false once the connection is closed.
    bool readSome();
    // The next packet of that type (and chunk number), skipping others, valid until the next receive;
    // nothing when the connection closed or the peer cancelled.
    std::optional<CncPacketView> awaitAnswer(CncPacketType type, std::optional<quint32> chunk);
    void send(CncPacket packet);
    // Copies an answer's bytes to the file, or compares them with what a repeated chunk brought before.
    static void storeChunk(ArrivingFileDigest& digest, char* target, QByteArrayView bytes, quint32 chunk, bool isLast);
    // One write, with the chatter and junk the options ask for in front of each packet.
    void sendAll(std::vector<CncPacket> packets);
    // Until `due` exactly, however late a sleep wakes the machine; at once when the machine stops.
    void waitUntil(std::chrono::steady_clock::time_point due);

    [[nodiscard]] std::vector<quint32> requestPlan(quint32 chunkCount);
    // How many requests may go out in one write before the next fault is due.
    [[nodiscard]] std::size_t batchSize(int received, std::size_t remaining) const;
    [[nodiscard]] QByteArray junk();
    void report(const QString& text) const;

    ConnectionSocket socket_;
    const SimulatorOptions& options_;
    PacketLog& log_;
    int id_;
    CncFrameParser parser_;
    std::array<char, 65536> readBuffer_{};
    bool closed_ = false;
    // When the peer's last bytes came in.
    std::optional<std::chrono::steady_clock::time_point> lastArrival_;
    std::mt19937 random_;
    std::stop_token stop_;
    std::mutex sleepMutex_;
    std::condition_variable_any sleep_;
    // Last: registered once the socket exists, and gone before it is.
    std::stop_callback<std::function<void()>> shutdownOnStop_;
};

} // namespace quorvel::sim
