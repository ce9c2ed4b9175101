#pragma once

#include "values/Machine.h"

#include <asio/awaitable.hpp>

#include <chrono>

namespace quorvel {

// Answers whether a machine accepts a TCP connection on its port right now: opens a connection
// and closes it as soon as the outcome is known; no bytes are exchanged.
//
// check() runs on the awaiting coroutine's executor and completes once the connection was
// established. It throws the transport's std::system_error when the connection failed,
// UploadError::timedOut() when it was not established within the time-out, BadURLError for port
// 0 (no connection is made) and CancellationError when the awaiting task was cancelled (the
// connection is closed at once). Every check has its own socket and timer; checks share nothing,
// nor do they need the connector once begun.
class NetworkMachineConnector final {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    explicit NetworkMachineConnector(std::chrono::milliseconds timeout = defaultTimeout) : timeout_(timeout) { }

    [[nodiscard]] asio::awaitable<void> check(Machine machine) const;

private:
    std::chrono::milliseconds timeout_;
};

} // namespace quorvel
