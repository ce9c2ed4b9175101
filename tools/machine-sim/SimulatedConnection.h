#pragma once

#include "PacketLog.h"
#include "SimulatorOptions.h"
#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"
#include "protocol/CncPacketView.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace quorvel::sim {

enum class ConnectionOutcome { noUpload, stored, failed };

// One TCP connection to the simulated machine: answers the capability query and drives at most one
// upload the way a machine does, with the faults the options ask for. The peer's packets go to the log.
class SimulatedConnection {
public:
    SimulatedConnection(asio::ip::tcp::socket socket, const SimulatorOptions& options, PacketLog& log, int id);

    // Runs until the peer closes the connection (or the machine does, as a fault).
    asio::awaitable<ConnectionOutcome> serve();

private:
    asio::awaitable<ConnectionOutcome> transfer(QByteArray command);
    // Tells the peer that the machine gives up on the transfer.
    asio::awaitable<void> refuse(QString reason);
    // The next packet of the peer, its payload valid until the next receive; nothing once the
    // connection is closed.
    asio::awaitable<std::optional<CncPacketView>> receive();
    // Appends what the peer sent to the parser; false once the connection is closed.
    asio::awaitable<bool> readSome();
    // The next packet of that type (and chunk number), skipping others, valid until the next receive;
    // nothing when the connection closed or the peer cancelled.
    asio::awaitable<std::optional<CncPacketView>> awaitAnswer(CncPacketType type, std::optional<quint32> chunk);
    asio::awaitable<void> send(CncPacket packet);
    // One write, with the chatter and junk the options ask for in front of each packet.
    asio::awaitable<void> sendAll(std::vector<CncPacket> packets);
    // Until `due` exactly, however late the timer wakes the machine.
    asio::awaitable<void> waitUntil(std::chrono::steady_clock::time_point due);
    // All of the bytes, in as few system calls as the socket allows.
    asio::awaitable<void> write(const char* data, std::size_t size);

    [[nodiscard]] std::vector<quint32> requestPlan(quint32 chunkCount);
    // How many requests may go out in one write before the next fault is due.
    [[nodiscard]] std::size_t batchSize(int received, std::size_t remaining) const;
    [[nodiscard]] QByteArray junk();
    void report(const QString& text) const;

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    const SimulatorOptions& options_;
    PacketLog& log_;
    int id_;
    CncFrameParser parser_;
    std::array<char, 65536> readBuffer_{};
    bool closed_ = false;
    // When the peer's last bytes came in.
    std::optional<std::chrono::steady_clock::time_point> lastArrival_;
    // The socket does not block, so write() and readSome() may try it directly.
    bool nonBlocking_ = false;
    // The machine waited in the event loop for something else (a timer, a full send buffer) since its
    // last receive: the peer's bytes may be there already, so readSome() tries before it waits, which
    // does not rely on every reactor re-arming readiness for a new wait.
    bool readinessUnknown_ = true;
    std::mt19937 random_;
};

} // namespace quorvel::sim
