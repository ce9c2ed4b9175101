#pragma once

#include "ConnectionThreads.h"
#include "PacketLog.h"
#include "SimulatedConnection.h"
#include "SimulatorOptions.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace quorvel::sim {

// Accepts connections on one TCP port in the context and serves each on a thread of its own, with
// blocking calls. The connections' threads end when the machine goes away.
class SimulatedMachine {
public:
    // Binds at once; throws std::system_error when the address cannot be bound.
    SimulatedMachine(asio::io_context& context, const SimulatorOptions& options, PacketLog& log);

    [[nodiscard]] quint16 port() const { return acceptor_.local_endpoint().port(); }
    void start();
    // With --once: 0 when the first upload stored its file, else 1. Before that, 0.
    [[nodiscard]] int exitStatus() const { return exitStatus_; }

private:
    asio::awaitable<void> accept();
    // On the context's thread, after a connection's thread is done with it.
    void ended(ConnectionOutcome outcome);

    asio::io_context& context_;
    const SimulatorOptions& options_;
    PacketLog& log_;
    asio::ip::tcp::acceptor acceptor_;
    int connections_ = 0;
    int exitStatus_ = 0;
    // Last: its threads use the members above, and are stopped and joined before those go.
    ConnectionThreads connectionThreads_;
};

} // namespace quorvel::sim
