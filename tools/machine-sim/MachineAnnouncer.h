#pragma once

#include "SimulatorOptions.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

namespace quorvel::sim {

// Sends the machine's announcement "NAME,ADDRESS,PORT,BUSY" by UDP at a fixed interval.
class MachineAnnouncer {
public:
    // Throws std::system_error when the target address is unusable.
    MachineAnnouncer(asio::io_context& context, const SimulatorOptions& options, quint16 tcpPort);

    void start();

    [[nodiscard]] static QByteArray datagram(const SimulatorOptions& options, quint16 tcpPort);

private:
    asio::awaitable<void> announce();

    asio::io_context& context_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint target_;
    asio::steady_timer timer_;
    std::chrono::milliseconds interval_;
    QByteArray datagram_;
};

} // namespace quorvel::sim
