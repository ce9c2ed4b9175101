#pragma once

#include "PacketLog.h"
#include "SimulatorOptions.h"
#include "protocol/CncPacket.h"

#include "ArrivingFile.h"
#include "ArrivingFileDigest.h"
#include "UploaderLink.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace quorvel::sim {

enum class ConnectionOutcome { noUpload, stored, failed };

// One TCP connection to the simulated machine: answers the capability query and drives at most one
// upload the way a machine does, with the faults the options ask for. The peer's packets go to the log.
// A coroutine on a strand of its own; destroying it mid-way (the machine stopping) ends the
// connection and removes a file that had not arrived completely.
class SimulatedConnection {
public:
    // Runs on `strand`, which the socket is taken over to.
    SimulatedConnection(const UploaderLink::Strand& strand, asio::ip::tcp::socket socket,
        const SimulatorOptions& options, PacketLog& log, int id);

    // Runs until the peer closes the connection (or the machine does, as a fault).
    asio::awaitable<ConnectionOutcome> serve();

private:
    // The file's layout, as the peer gave it.
    struct Layout {
        quint32 chunkCount = 0;
        quint16 chunkSize = 0;
    };

    asio::awaitable<ConnectionOutcome> transfer(QByteArray command);
    // The peer's layout once the digest was settled; nothing when the transfer ended before.
    asio::awaitable<std::optional<Layout>> receiveLayout(const QByteArray& digest);
    // Asks for every chunk into `file`; true once all have arrived as asked.
    asio::awaitable<bool> receiveChunks(ArrivingFile& file, ArrivingFileDigest& digest, const Layout& layout);
    // Ends the transfer before the next chunk is asked for, when a fault is due after `received` chunks.
    asio::awaitable<bool> faultDue(int received, quint32 chunkCount);
    // Tells the peer that the machine gives up on the transfer.
    asio::awaitable<void> refuse(const QString& reason);
    // The next packet of the peer; nothing once the connection is closed.
    asio::awaitable<std::optional<CncPacket>> receive();
    // The next packet of that type (and chunk number), skipping others; nothing when the
    // connection closed or the peer cancelled.
    asio::awaitable<std::optional<CncPacket>> awaitAnswer(CncPacketType type, std::optional<quint32> chunk);
    asio::awaitable<void> send(CncPacket packet);
    // One write, with the chatter and junk the options ask for in front of each packet.
    asio::awaitable<void> sendAll(std::vector<CncPacket> packets);
    // Until `due` exactly, however late a timer wakes the machine.
    asio::awaitable<void> waitUntil(std::chrono::steady_clock::time_point due);

    [[nodiscard]] std::vector<quint32> requestPlan(quint32 chunkCount);
    // How many requests may go out in one write before the next fault is due.
    [[nodiscard]] std::size_t batchSize(int received, std::size_t remaining) const;
    [[nodiscard]] QByteArray junk();
    void report(const QString& text) const;

    UploaderLink link_;
    asio::steady_timer timer_;
    const SimulatorOptions& options_;
    PacketLog& log_;
    int id_;
    // When the peer's last packet came in.
    std::optional<std::chrono::steady_clock::time_point> lastArrival_;
    std::mt19937 random_;
};

} // namespace quorvel::sim
