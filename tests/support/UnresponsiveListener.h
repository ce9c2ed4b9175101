#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvel::testing {

// A loopback TCP listener that never accepts and whose backlog is full, so that the kernel drops
// further connection attempts: a connect to it neither succeeds nor fails until its own time-out.
class UnresponsiveListener {
public:
    UnresponsiveListener() : acceptor_(context_)
    {
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind({asio::ip::address_v4::loopback(), 0});
        acceptor_.listen(0);
        for (int attempt = 0; attempt < 64; ++attempt) {
            if (!fillOne()) {
                return;
            }
        }
        throw std::runtime_error("the loopback listener's backlog never filled");
    }

    [[nodiscard]] asio::ip::tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

private:
    // False once a connection attempt hangs.
    bool fillOne()
    {
        auto& socket = fillers_.emplace_back(context_);
        socket.open(asio::ip::tcp::v4());
        socket.non_blocking(true);
        // asio's own connect waits for the outcome even on a non-blocking socket.
        const auto target = endpoint();
        // In progress (or done at once); the poll below tells which.
        (void)::connect(socket.native_handle(), target.data(), static_cast<socklen_t>(target.size()));
        pollfd descriptor{socket.native_handle(), POLLOUT, 0};
        return ::poll(&descriptor, 1, 50) != 0;
    }

    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<asio::ip::tcp::socket> fillers_;
};

} // namespace quorvel::testing
