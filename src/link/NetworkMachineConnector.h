#pragma once

#include "values/MachineConnecting.h"

#include <asio/io_context.hpp>

#include <chrono>

namespace quorvel {

// Answers whether a machine accepts a TCP connection on its port right now: opens a connection
// and closes it as soon as the outcome is known; no bytes are exchanged.
//
// onEnd runs once on the io_context's thread: nullptr when the connection was established, the
// transport's std::system_error when it failed, UploadError::timedOut() when it was not
// established within the time-out, BadURLError for port 0 (no connection is made). Once the
// handle is cancelled or destroyed, onEnd is not called any more (a call already under way on
// the network thread finishes) and the connection is closed promptly. Every check has its own
// socket, strand and timer; checks share nothing. Handles must not outlive the io_context.
class NetworkMachineConnector final : public MachineConnecting {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    explicit NetworkMachineConnector(asio::io_context& context, std::chrono::milliseconds timeout = defaultTimeout);

    [[nodiscard]] TaskHandlePtr checkConnection(
        const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override;

private:
    asio::io_context& context_;
    std::chrono::milliseconds timeout_;
};

} // namespace quorvel
