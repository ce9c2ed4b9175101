#pragma once

#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"
#include "values/Machine.h"

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace quorvel {

// One TCP connection to one machine's file-transfer port, carrying framed packets. A waiting
// nextPacket reads the socket itself, so the machine's answer resumes it without a hand-over, and
// feeds the bytes to a frame parser; packets beyond the one it returns stay queued for the next
// call, and bytes that come while nobody waits stay with the transport. The first failure (a
// transport error, the machine closing its side, fail() or close()) is latched: later waits
// return the packets already queued first, then that failure.
//
// Calling order: make, connect, any sequence of send and nextPacket (one nextPacket at a
// time), close. fail() and close() may be called from any thread at any time; they take effect
// on the connection's strand, where everything else runs too. The awaitables may be awaited from
// any executor: a caller elsewhere hops to the strand and back, a caller that runs there (make
// the connection with its strand) is spared the hops, and a send that the socket takes at once or
// a packet already queued completes without suspending. Transport errors are std::system_error.
//
// Cancelling the awaiting task (asio per-operation cancellation, e.g. the cancellation slot
// bound to co_spawn) ends every wait at once with CancellationError: a connect (the connection
// is closed and UploadError::cancelled() latched), a send (the connection is closed, since the stream may now end
// inside a frame, and UploadError::cancelled() is latched) and a nextPacket (nothing latched; later packets stay
// queued). A nextPacket begun by an already-cancelled task ends at once the same way, provided
// the caller turned off asio::this_coro::throw_if_cancelled (otherwise asio itself refuses the
// co_await with operation_aborted); a send begun by one is still made, so that it can say goodbye.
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

    // Completes once the TCP connection is established. Throws the transport's error (also
    // latched), UploadError::cancelled() after close(), the failure latched by fail() before or
    // while it waits (at once), UploadError::timedOut() after `timeout` (nothing latched).
    asio::awaitable<void> connect(Duration timeout);

    // Hands the packet's frame to the transport in one write and completes when it is written.
    // Throws CncPacketError::oversized (nothing sent) or the transport's error. It does not
    // consult the latched failure. Writes go out whole, in the order they were begun.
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
    using TimePoint = std::chrono::steady_clock::time_point;

    // A send waiting for the writes begun before it.
    struct QueuedWrite {
        explicit QueuedWrite(const Strand& strand);
        // Withdrawn when it is this write's turn.
        asio::steady_timer turn;
        bool granted = false;
    };

    CncConnection(Strand strand, const Machine& machine);

    // Runs `operation` on the strand: inline when the caller is there already.
    template <typename Result> asio::awaitable<Result> onStrand(asio::awaitable<Result> operation);

    // Strand only, from here on.
    asio::awaitable<void> connectOnStrand(Duration timeout);
    // One read of the socket for the waiting nextPacket: its packets queued, its end latched.
    asio::awaitable<void> receive();
    // Queues the packets of `size` bytes read and latches the read's end, if any.
    void took(std::size_t size, const std::error_code& error);
    void ingest(QByteArrayView bytes);
    asio::awaitable<CncPacket> waitForPacket(TimePoint deadline);
    // Makes sure the watchdog fires no later than `deadline`.
    void watchDeadline(TimePoint deadline);
    void watchdogFired();
    // Writes what the socket takes without blocking when no other write is under way; the byte count.
    std::size_t writeNow(const QByteArray& frame);
    asio::awaitable<void> write(QByteArray frame, TimePoint deadline);
    asio::awaitable<void> waitForTurn(asio::steady_timer& deadline);
    void finishWrite();
    // The send's wait was cut: the frame may be cut too, so nothing more can follow it.
    [[noreturn]] void abandonWrite(const std::exception_ptr& latched, const std::exception_ptr& thrown);
    void latch(const std::exception_ptr& error);
    void closeTransport();

    Strand strand_;
    asio::ip::tcp::endpoint endpoint_;
    std::error_code addressError_;
    std::vector<char> readBuffer_;
    asio::ip::tcp::socket socket_;
    CncFrameParser parser_;
    std::deque<CncPacket> received_;
    std::exception_ptr failure_;
    bool connected_ = false;
    // A connect is waiting for the transport.
    bool connecting_ = false;
    // Ends the waiting nextPacket's read: emitted when a failure is latched, at its deadline and
    // when its task is cancelled.
    asio::cancellation_signal wake_;
    bool reading_ = false;
    // The deadline of the waiting nextPacket, or max while none waits.
    TimePoint waitDeadline_ = TimePoint::max();
    bool waitTimedOut_ = false;
    // Fires at the deadline of the wait that armed it, which may have ended since. A newer arming
    // makes the handlers of older ones do nothing.
    asio::steady_timer watchdog_;
    bool watchdogArmed_ = false;
    unsigned watchdogGeneration_ = 0;
    bool writing_ = false;
    std::deque<QueuedWrite*> queuedWrites_;
    bool closed_ = false;
    // The socket is in non-blocking mode, so writeNow cannot block.
    bool canWriteNow_ = false;
};

} // namespace quorvel
