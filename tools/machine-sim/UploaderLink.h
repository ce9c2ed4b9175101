#pragma once

#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <optional>
#include <vector>

namespace quorvel::sim {

// The machine's end of one accepted connection: framed packets in, bytes out, awaited on the
// connection's strand. The one place that knows how the simulator's connections reach the wire.
class UploaderLink {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    // Takes the accepted socket over onto the strand, where the connection's coroutine runs.
    // Answers go out at once rather than waiting for the peer's acknowledgement.
    UploaderLink(const Strand& strand, asio::ip::tcp::socket socket);

    // The peer's next packet; nothing once the peer closed the connection, the receive failed or
    // close() was called.
    asio::awaitable<std::optional<CncPacket>> nextPacket();
    // All of the bytes in one write: frames, or a faulty machine's pieces and junk. Throws
    // std::system_error when the write fails.
    asio::awaitable<void> sendFrame(QByteArray bytes);
    void close();

private:
    asio::ip::tcp::socket socket_;
    CncFrameParser parser_;
    std::vector<char> readBuffer_;
    bool closed_ = false;
};

} // namespace quorvel::sim
