#pragma once

#include "link/CncConnection.h"
#include "protocol/CncPacket.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <memory>
#include <optional>

namespace quorvel::sim {

// The machine's end of one accepted connection: framed packets in, bytes out, awaited on the
// connection's strand, over the same connection code the uploader speaks through. The one place
// that knows how the simulator's connections reach the wire.
class UploaderLink {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    // Takes the accepted socket over onto the strand, where the connection's coroutine runs.
    UploaderLink(const Strand& strand, asio::ip::tcp::socket socket);

    // The peer's next packet; nothing once the peer closed the connection, the receive failed or
    // close() was called.
    asio::awaitable<std::optional<CncPacket>> nextPacket();
    // All of the bytes in one write: frames, or a faulty machine's pieces and junk. Throws
    // std::system_error when the write fails.
    asio::awaitable<void> sendFrame(QByteArray bytes);
    void close();

private:
    std::shared_ptr<CncConnection> connection_;
};

} // namespace quorvel::sim
