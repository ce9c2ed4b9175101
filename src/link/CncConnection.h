#pragma once

#include "protocol/CncPacket.h"
#include "values/Machine.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

// One TCP connection to one machine's file-transfer port, carrying framed packets. A reader
// coroutine feeds what the socket delivers to a frame parser and queues the packets; nextPacket
// takes them from that queue in arrival order. Once a few dozen packets wait there unread, the
// reader pauses and further bytes stay with the transport. A writer coroutine writes the queued
// frames whole, one after another, in the order their sends were begun. The first failure (a
// transport error, the machine closing its side, fail() or close()) is latched: later waits
// return the packets already queued first, then that failure.
//
// Calling order: make, connect (or adopt an accepted socket), any sequence of send and
// nextPacket (one nextPacket at a time), close. fail() and close() may be called from any thread
// at any time; they take effect on the connection's strand, where everything else runs too. The
// awaitables may be awaited from any executor: a caller elsewhere hops to the strand and back, a
// caller that runs there (make the connection with its strand) is spared the hops, and a send that
// the socket takes at once or a packet already queued completes without suspending. Transport errors are
// std::system_error. Dropping the last reference closes the socket.
//
// Cancelling the awaiting task (asio per-operation cancellation, e.g. the cancellation slot
// bound to co_spawn) ends every wait at once with CancellationError: a connect (the connection
// is closed and UploadError::cancelled() latched), a send (nothing latched: its frame stays
// queued and is written whole, so the stream never ends inside a frame and a later send goes out
// behind it) and a nextPacket (nothing latched; later packets stay queued). A nextPacket begun by
// an already-cancelled task ends at once the same way, provided the caller turned off
// asio::this_coro::throw_if_cancelled (otherwise asio itself refuses the co_await with
// operation_aborted); a send begun by one waits for its frame as usual, so that it can say
// goodbye.
class CncConnection : public std::enable_shared_from_this<CncConnection> {
public:
    using Duration = std::chrono::steady_clock::duration;
    using Strand = asio::strand<asio::io_context::executor_type>;

    // Throws UploadError::rejected("<port> is not a usable TCP port.") for port 0. Nothing goes
    // on the wire yet; only ipAddress and port of the machine are used. The first form makes a
    // strand of its own; the second runs the connection on the caller's strand.
    [[nodiscard]] static std::shared_ptr<CncConnection> make(asio::io_context& context, const Machine& machine);
    [[nodiscard]] static std::shared_ptr<CncConnection> make(Strand strand, const Machine& machine);
    // A connection on a socket that a listener accepted, ready for send and nextPacket at once.
    // The socket must belong to the strand's io_context.
    [[nodiscard]] static std::shared_ptr<CncConnection> adopt(Strand strand, asio::ip::tcp::socket socket);

    CncConnection(const CncConnection&) = delete;
    CncConnection& operator=(const CncConnection&) = delete;
    ~CncConnection();

    // Completes once the TCP connection is established. Throws the transport's error (also
    // latched), UploadError::cancelled() after close(), the failure latched by fail() before or
    // while it waits (at once), UploadError::timedOut() after `timeout` (nothing latched).
    asio::awaitable<void> connect(Duration timeout);

    // Completes when the packet's frame is written: at once as far as the socket takes it while
    // no other frame waits, the rest by the writer in turn. Throws CncPacketError::oversized
    // (nothing sent) or the transport's error. It does not consult the latched failure. Writes go
    // out whole, in the order they were begun.
    // With a time-out, a machine that stops reading cannot hold the write forever: when the
    // frame is not written in time the send throws UploadError::timedOut(), which is latched,
    // and the transport is closed, since the stream now ends inside a frame. The time counts
    // from the call, the writes queued before it included.
    asio::awaitable<void> send(CncPacket packet, std::optional<Duration> timeout = std::nullopt);
    // The same for a frame encoded beforehand (CncPacket::encoded()).
    asio::awaitable<void> sendFrame(QByteArray frame, std::optional<Duration> timeout = std::nullopt);

    // The next packet of the machine. Throws UploadError::timedOut() when none arrives within
    // `timeout` (nothing latched; a later packet is returned by the next call), the latched
    // failure once the queue is empty (at once), or CancellationError.
    asio::awaitable<CncPacket> nextPacket(Duration timeout);

    // Latches `error` unless a failure is latched already, and fails the pending wait for a
    // packet or the pending connect with the latched failure.
    void fail(std::exception_ptr error);

    // Ends the connection: closes the socket and latches UploadError::cancelled(). Repeating it
    // has no further effect.
    void close();

private:
    // The transport and the state that the reader and the writer share; they keep it while they
    // run, so it outlives the connection until the socket is closed.
    struct Link;

    explicit CncConnection(std::shared_ptr<Link> link);

    std::shared_ptr<Link> link_;
};

} // namespace quorvel
