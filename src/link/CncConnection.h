#pragma once

#include "discovery/Machine.h"
#include "link/OneShotContinuation.h"
#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace quorvel {

// One TCP connection to one machine's file-transfer port, carrying framed packets. From the
// moment it is connected a receive loop feeds every byte to a frame parser and queues the
// packets until somebody waits for one. The first failure (a transport error, the machine
// closing its side, fail() or close()) is latched: later waits return the packets already
// queued first, then that failure.
//
// Calling order: make, connect, any sequence of send and nextPacket (one nextPacket at a
// time), close. fail() and close() may be called from any thread at any time. The awaitables
// may be awaited from any executor; the socket itself only ever runs on the connection's
// strand, and a caller that runs there too (make it with that strand) is spared the hops
// between the two: a send that the socket takes at once completes without suspending, and a
// packet already queued is returned the same way. Transport errors are std::system_error.
//
// Cancelling the awaiting task (asio per-operation cancellation, e.g. the cancellation slot
// bound to co_spawn) ends nextPacket with CancellationError and a pending connect with
// CancellationError after close(); a send runs to its end, as the transport's own send does. A nextPacket begun by an
// already-cancelled task ends with CancellationError too, provided the caller turned off
// asio::this_coro::throw_if_cancelled (otherwise asio itself refuses the co_await with operation_aborted).
class CncConnection : public std::enable_shared_from_this<CncConnection> {
public:
    using Duration = std::chrono::steady_clock::duration;
    using Strand = asio::strand<asio::io_context::executor_type>;

    // Throws UploadError::rejected("<port> is not a usable TCP port.") for port 0. Nothing goes
    // on the wire yet; only ipAddress and port of the machine are used. The first form makes a
    // strand of its own; the second runs the connection on the caller's strand.
    [[nodiscard]] static std::shared_ptr<CncConnection> make(asio::io_context& context, const Machine& machine);
    [[nodiscard]] static std::shared_ptr<CncConnection> make(Strand strand, const Machine& machine);

    CncConnection(const CncConnection&) = delete;
    CncConnection& operator=(const CncConnection&) = delete;
    ~CncConnection();

    // Completes once the TCP connection is established and starts the receive loop. Throws the
    // transport's error (also latched), UploadError::cancelled() when the transport is cancelled,
    // UploadError::timedOut() after `timeout`; a time-out leaves the transport untouched.
    asio::awaitable<void> connect(Duration timeout);

    // Hands the packet's frame to the transport in one write and completes when it is written.
    // Throws CncPacketError::oversized (nothing sent) or the transport's error. It does not
    // consult the latched failure. Writes go out whole, in the order they were begun.
    // With a time-out, a machine that stops reading cannot hold the write forever: when the
    // frame is not written in time the send throws UploadError::timedOut(), which is latched,
    // and the transport is closed, since the stream now ends inside a frame.
    asio::awaitable<void> send(CncPacket packet, std::optional<Duration> timeout = std::nullopt);
    // The same for a frame encoded beforehand (CncPacket::encoded()).
    asio::awaitable<void> sendFrame(QByteArray frame, std::optional<Duration> timeout = std::nullopt);

    // The next packet of the machine. Throws UploadError::timedOut() when none arrives within
    // `timeout` (nothing latched; a later packet is returned by the next call), the latched
    // failure once the queue is empty (at once), or CancellationError.
    asio::awaitable<CncPacket> nextPacket(Duration timeout);

    // Latches `error` unless a failure is latched already, and fails the pending wait with it.
    void fail(std::exception_ptr error);

    // Ends the connection: stops reacting to the transport, closes the socket and fails with
    // UploadError::cancelled(). Repeating it has no further effect.
    void close();

    // Diagnostics of the frame parser: bytes skipped while resynchronising, frames of unknown type.
    [[nodiscard]] qint64 resynchronisedBytes() const;
    [[nodiscard]] qint64 ignoredFrames() const;

private:
    struct PendingWrite {
        QByteArray frame;
        OneShotPtr<void> completion;
        std::shared_ptr<asio::steady_timer> deadline;
    };

    using TimePoint = std::chrono::steady_clock::time_point;

    CncConnection(Strand strand, const Machine& machine);

    // Awaitables built outside any coroutine frame.
    asio::awaitable<void> write(QByteArray frame, std::optional<Duration> timeout);
    asio::awaitable<CncPacket> waitForPacket(TimePoint deadline);

    // Strand only.
    void startConnecting(OneShotPtr<void> completion, Duration timeout);
    void connected(const OneShotPtr<void>& completion, const std::error_code& error);
    void receiveNext();
    void received(const std::error_code& error, std::size_t size);
    // Writes what the socket takes without blocking when no write is queued; the byte count.
    std::size_t writeNow(const QByteArray& frame);
    void queueWrite(PendingWrite write, std::optional<Duration> timeout);
    void startWrite();
    void written(const std::error_code& error);
    void writeTimedOut(const OneShotPtr<void>& completion);
    void closeTransport();
    // One timer serves every wait for a packet: it is moved only when a wait is due before it,
    // and when it fires early it moves on to the pending wait's deadline.
    void armWaitTimer(TimePoint deadline);
    void waitTimerFired();

    // Any thread.
    void ingest(QByteArrayView bytes);
    // The first queued packet, else the latched failure thrown; nothing when a wait must suspend.
    [[nodiscard]] std::optional<CncPacket> takeQueued();
    // True when the waiter was stored to wait; otherwise it has been resumed.
    bool waitForPacket(const OneShotPtr<CncPacket>& waiter, TimePoint deadline);
    void abandonWait(const OneShotPtr<CncPacket>& waiter, const std::exception_ptr& error);

    asio::strand<asio::io_context::executor_type> strand_;
    // Strand only.
    asio::ip::tcp::endpoint endpoint_;
    std::error_code addressError_;
    std::vector<char> readBuffer_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer connectTimer_;
    asio::steady_timer waitTimer_;
    std::optional<TimePoint> waitTimerDue_;
    std::deque<PendingWrite> writes_;
    bool observing_ = true;
    bool closed_ = false;
    // The socket is in non-blocking mode, so writeNow cannot block.
    bool canWriteNow_ = false;

    mutable std::mutex lock_;
    // Guarded by lock_.
    CncFrameParser parser_;
    std::deque<CncPacket> received_;
    OneShotPtr<CncPacket> waiter_;
    TimePoint waiterDeadline_;
    std::exception_ptr failure_;
};

} // namespace quorvel
