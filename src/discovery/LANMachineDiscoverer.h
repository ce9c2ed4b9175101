#pragma once

#include "values/MachineDiscovering.h"

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>

#include <QtGlobal>

namespace quorvel {

// Listens for machine announcements (one UDP datagram each) for the given duration and reports
// every announcing machine once per run. Each discover call is an independent run with its own
// socket, strand and set of reported ids.
//
// The socket is bound before discover returns, with address reuse so that other programs can
// listen for the same announcements. Callbacks run on the io_context's thread: onMachine for each
// new machine id, then onEnd once: nullptr after the duration, the std::system_error when the
// socket cannot be opened or bound (before any machine) or fails while listening. Refused
// announcements are dropped silently. Once the handle is cancelled or destroyed no callback is
// made any more (one already under way on the network thread finishes) and the socket is closed
// promptly. Handles must not outlive the io_context.
class LANMachineDiscoverer final : public MachineDiscovering {
public:
    static constexpr quint16 defaultPort = 3333;

    explicit LANMachineDiscoverer(asio::io_context& context, quint16 port = defaultPort,
        asio::ip::address_v4 bindAddress = asio::ip::address_v4::any());

    [[nodiscard]] TaskHandlePtr discover(std::chrono::milliseconds duration,
        std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd) override;

private:
    asio::io_context& context_;
    quint16 port_;
    asio::ip::address_v4 bindAddress_;
};

} // namespace quorvel
