#pragma once

#include "PacketLog.h"
#include "SimulatedConnection.h"
#include "SimulatorOptions.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace quorvel::sim {

// Accepts connections on one TCP port and serves each in a coroutine on a strand of its own, all
// on the context's thread. A connection still open when the context goes away ends with it.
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
    asio::awaitable<void> serve(UploaderLink::Strand strand, asio::ip::tcp::socket socket, int id);

    asio::io_context& context_;
    const SimulatorOptions& options_;
    PacketLog& log_;
    asio::ip::tcp::acceptor acceptor_;
    int connections_ = 0;
    int exitStatus_ = 0;
};

} // namespace quorvel::sim
