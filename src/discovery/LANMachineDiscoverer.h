#pragma once

#include "values/Machine.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace quorvel {

// Listens for machine announcements (one UDP datagram each) for the given duration and reports
// every announcing machine once per run. Each discover call is an independent run with its own
// socket and set of reported ids.
//
// The socket is bound when discover() is called, before its awaitable is awaited, with address
// reuse so that other programs can listen for the same announcements. Awaited on any executor of
// the context, the run calls onMachine there for each new machine id and completes after the
// duration; it throws the std::system_error when the socket cannot be opened or bound (before any
// machine) or fails while listening. Refused announcements are dropped silently. A cancelled run
// completes at once and closes its socket.
class LANMachineDiscoverer final {
public:
    static constexpr quint16 defaultPort = 3333;

    explicit LANMachineDiscoverer(asio::io_context& context, quint16 port = defaultPort,
        asio::ip::address_v4 bindAddress = asio::ip::address_v4::any());

    [[nodiscard]] asio::awaitable<void> discover(
        std::chrono::milliseconds duration, std::function<void(const Machine&)> onMachine) const;

private:
    asio::io_context& context_;
    quint16 port_;
    asio::ip::address_v4 bindAddress_;
};

} // namespace quorvel
