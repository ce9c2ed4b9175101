#include "link/CncConnection.h"

#include "link/DeadlineRace.h"
#include "protocol/CncFrameParser.h"
#include "values/UploadError.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/ip/address.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cstdint>
#include <deque>
#include <system_error>
#include <vector>

namespace quorvel {

namespace {

using asio::experimental::deferred;
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

constexpr std::size_t receiveSize = 65536;
// Packets the reader queues before it leaves further bytes with the transport: a machine
// answers a request or two at a time, so only one that floods the connection reaches it.
constexpr std::size_t queuedPacketLimit = 64;

std::exception_ptr transportError(const std::error_code& error)
{
    return std::make_exception_ptr(std::system_error(error));
}

// `timeout` from now, or never when that lies beyond the clock's range.
TimePoint deadlineAfter(std::optional<CncConnection::Duration> timeout)
{
    const TimePoint now = Clock::now();
    if (!timeout || *timeout >= TimePoint::max() - now) {
        return TimePoint::max();
    }
    return now + *timeout;
}

// Of the awaiting task's state, which stays the same object while the task runs; awaiting a
// coroutine that asks would throw once the task is cancelled.
bool cancelled(const asio::cancellation_state& task)
{
    return task.cancelled() != asio::cancellation_type::none;
}

// Runs `operation` on `strand`: inline when the caller is there already.
template <typename Result>
asio::awaitable<Result> onStrand(const CncConnection::Strand& strand, asio::awaitable<Result> operation)
{
    if (strand.running_in_this_thread()) {
        return operation;
    }
    // The task's cancellation follows the operation there.
    return asio::co_spawn(strand, std::move(operation), asio::use_awaitable);
}

} // namespace

// Strand only, apart from construction.
struct CncConnection::Link : std::enable_shared_from_this<Link> {
    Link(Strand executor, asio::ip::tcp::socket transport)
        : strand(std::move(executor)),
          socket(std::move(transport)),
          readBuffer(receiveSize),
          arrival(strand, TimePoint::max()),
          room(strand, TimePoint::max()),
          framesQueued(strand, TimePoint::max()),
          frameWritten(strand, TimePoint::max()),
          packetDeadline(strand, TimePoint::max())
    { }

    asio::awaitable<void> connect(Duration timeout);
    // Starts the reader and the writer on the established connection.
    void start();
    asio::awaitable<void> readPackets();
    void ingest(QByteArrayView bytes);
    asio::awaitable<void> writeFrames();
    asio::awaitable<void> write(QByteArray frame, TimePoint deadlineAt);
    // Writes what the socket takes without waiting while no frame is queued; true when it took the
    // whole frame, else the frame holds what is left to write. Spares the writer's round trip,
    // which costs a tenth of the upload's processor time with several machines at once.
    bool writeAtOnce(QByteArray& frame);
    asio::awaitable<CncPacket> next(TimePoint deadlineAt);
    // Makes packetDeadline due by `at` at the latest.
    void armPacketDeadline(TimePoint at);
    void latch(const std::exception_ptr& error);
    void closeTransport();

    Strand strand;
    asio::ip::tcp::endpoint endpoint;
    std::error_code addressError;
    asio::ip::tcp::socket socket;
    std::vector<char> readBuffer;
    CncFrameParser parser;
    std::deque<CncPacket> received;
    std::exception_ptr failure;
    bool connected = false;
    // A connect is waiting for the transport.
    bool connecting = false;
    bool closed = false;
    // The socket is in non-blocking mode, so writeAtOnce cannot block.
    bool canWriteAtOnce = false;
    // Frames waiting for the writer; the front one is being written.
    std::deque<QByteArray> outgoing;
    std::uint64_t framesQueuedSoFar = 0;
    std::uint64_t framesWritten = 0;
    // Why the writer does not run (yet, or any more); sends fail with it at once.
    std::error_code writerEnd = asio::error::bad_descriptor;
    // Never expiring; cancelled to wake a waiter: the waiting nextPacket when a packet or the
    // failure comes, the paused reader when the queue has room, the idle writer when a frame is
    // queued, the waiting sends when a frame is written or the writer ends.
    asio::steady_timer arrival;
    asio::steady_timer room;
    asio::steady_timer framesQueued;
    asio::steady_timer frameWritten;
    // The deadline of the waits for a packet: one timer for all of them, moved only when a wait
    // must end before it is due, and on to the current wait's deadline when it fires early. So a
    // packet that comes in time costs no timer of its own (and no system call to set one).
    asio::steady_timer packetDeadline;
    TimePoint packetDeadlineAt = TimePoint::max();
    // The deadline of the waiting nextPacket, and whether packetDeadline ended it.
    std::optional<TimePoint> waitingUntil;
    bool waitTimedOut = false;
};

std::shared_ptr<CncConnection> CncConnection::make(asio::io_context& context, const Machine& machine)
{
    return make(asio::make_strand(context), machine);
}

std::shared_ptr<CncConnection> CncConnection::make(Strand strand, const Machine& machine)
{
    if (machine.port == 0) {
        throw UploadError::rejected(QStringLiteral("%1 is not a usable TCP port.").arg(machine.port));
    }
    asio::ip::tcp::socket socket(strand);
    auto link = std::make_shared<Link>(std::move(strand), std::move(socket));
    const asio::ip::address address = asio::ip::make_address(machine.ipAddress.toStdString(), link->addressError);
    link->endpoint = asio::ip::tcp::endpoint(address, machine.port);
    return std::shared_ptr<CncConnection>(new CncConnection(std::move(link)));
}

std::shared_ptr<CncConnection> CncConnection::adopt(Strand strand, asio::ip::tcp::socket socket)
{
    auto link = std::make_shared<Link>(std::move(strand), std::move(socket));
    // Nobody else has the link yet; the reader and the writer begin on the strand.
    link->start();
    return std::shared_ptr<CncConnection>(new CncConnection(std::move(link)));
}

CncConnection::CncConnection(std::shared_ptr<Link> link) : link_(std::move(link)) { }

CncConnection::~CncConnection()
{
    // The reader and the writer hold the link while the socket is open.
    if (link_.use_count() > 1) {
        asio::dispatch(link_->strand, [link = link_] { link->closeTransport(); });
    }
}

asio::awaitable<void> CncConnection::connect(Duration timeout)
{
    const auto self = shared_from_this();
    co_await onStrand(link_->strand, link_->connect(timeout));
}

asio::awaitable<void> CncConnection::Link::connect(Duration timeout)
{
    const auto self = shared_from_this();
    if (closed) {
        throw UploadError::cancelled();
    }
    if (failure) {
        // fail() came first, e.g. the user's cancel while the connection was being made.
        std::rethrow_exception(failure);
    }
    if (addressError) {
        const std::exception_ptr error = transportError(addressError);
        latch(error);
        std::rethrow_exception(error);
    }
    // The time-out only ends the wait; a connection that came about by then is kept.
    asio::steady_timer deadline(strand, deadlineAfter(timeout));
    connecting = true;
    const auto [order, error, timerError]
        = co_await raceWithDeadline(socket.async_connect(endpoint, deferred), deadline);
    connecting = false;
    if (!error) {
        start();
        co_return;
    }
    if (error != asio::error::operation_aborted) {
        const std::exception_ptr transportFailure = transportError(error);
        latch(transportFailure);
        std::rethrow_exception(transportFailure);
    }
    if (closed) {
        throw UploadError::cancelled();
    }
    if (!timerError) {
        throw UploadError::timedOut();
    }
    if (failure) {
        // fail() ended the attempt.
        std::rethrow_exception(failure);
    }
    // The task was cancelled: an attempt left half made is of no use to anybody.
    latch(std::make_exception_ptr(UploadError::cancelled()));
    closeTransport();
    throw CancellationError();
}

void CncConnection::Link::start()
{
    std::error_code ignored;
    // One small frame answers another: Nagle's algorithm could only hold them back.
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    std::error_code blocking;
    socket.non_blocking(true, blocking);
    canWriteAtOnce = !blocking;
    connected = true;
    writerEnd.clear();
    asio::co_spawn(strand, readPackets(), asio::detached);
    asio::co_spawn(strand, writeFrames(), asio::detached);
}

asio::awaitable<void> CncConnection::Link::readPackets()
{
    const auto self = shared_from_this();
    while (!closed) {
        std::error_code error;
        if (received.size() >= queuedPacketLimit) {
            co_await room.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        const std::size_t size = co_await socket.async_read_some(
            asio::buffer(readBuffer), asio::redirect_error(asio::use_awaitable, error));
        if (failure) {
            // Nothing that comes after the first failure is taken.
            co_return;
        }
        if (size > 0) {
            ingest(QByteArrayView(readBuffer.data(), qsizetype(size)));
        }
        if (error == asio::error::eof) {
            latch(std::make_exception_ptr(
                UploadError::invalidResponse(QStringLiteral("The machine closed the connection."))));
        } else if (error) {
            latch(transportError(error));
        }
        if (error) {
            co_return;
        }
    }
}

asio::awaitable<void> CncConnection::Link::writeFrames()
{
    const auto self = shared_from_this();
    std::error_code error;
    while (!error) {
        if (outgoing.empty()) {
            if (closed) {
                error = asio::error::bad_descriptor;
            } else {
                std::error_code woken;
                co_await framesQueued.async_wait(asio::redirect_error(asio::use_awaitable, woken));
            }
            continue;
        }
        const QByteArray& frame = outgoing.front();
        co_await asio::async_write(socket, asio::buffer(frame.constData(), std::size_t(frame.size())),
            asio::redirect_error(asio::use_awaitable, error));
        if (!error) {
            outgoing.pop_front();
            ++framesWritten;
            frameWritten.cancel();
        }
    }
    writerEnd = error;
    outgoing.clear();
    frameWritten.cancel();
}

asio::awaitable<void> CncConnection::send(CncPacket packet, std::optional<Duration> timeout)
{
    QByteArray frame = packet.encoded();
    co_await sendFrame(std::move(frame), timeout);
}

asio::awaitable<void> CncConnection::sendFrame(QByteArray frame, std::optional<Duration> timeout)
{
    const auto self = shared_from_this();
    co_await onStrand(link_->strand, link_->write(std::move(frame), deadlineAfter(timeout)));
}

asio::awaitable<void> CncConnection::Link::write(QByteArray frame, TimePoint deadlineAt)
{
    const auto self = shared_from_this();
    if (writerEnd) {
        throw std::system_error(writerEnd);
    }
    if (writeAtOnce(frame)) {
        co_return;
    }
    outgoing.push_back(std::move(frame));
    const std::uint64_t number = ++framesQueuedSoFar;
    framesQueued.cancel();
    // A task cancelled before it sends is saying goodbye: its frame is waited for all the same.
    const asio::cancellation_state task = co_await asio::this_coro::cancellation_state;
    const bool sentAfterCancellation = cancelled(task);
    asio::steady_timer deadline(strand, deadlineAt);
    for (;;) {
        const auto [order, wakeError, timerError]
            = co_await raceWithDeadline(frameWritten.async_wait(deferred), deadline);
        if (framesWritten >= number) {
            // Written whole, if need be at the very deadline.
            co_return;
        }
        if (writerEnd) {
            throw std::system_error(writerEnd);
        }
        if (!timerError) {
            // The frame may be cut, so nothing more can follow it.
            latch(std::make_exception_ptr(UploadError::timedOut()));
            closeTransport();
            throw UploadError::timedOut();
        }
        if (!sentAfterCancellation && cancelled(task)) {
            // The writer still writes the frame whole; a later frame follows it.
            throw CancellationError();
        }
    }
}

bool CncConnection::Link::writeAtOnce(QByteArray& frame)
{
    if (!canWriteAtOnce || !outgoing.empty()) {
        return false;
    }
    std::error_code error;
    const std::size_t size = socket.write_some(asio::buffer(frame.constData(), std::size_t(frame.size())), error);
    if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::interrupted) {
        return false;
    }
    if (error) {
        throw std::system_error(error);
    }
    if (size == std::size_t(frame.size())) {
        return true;
    }
    // Queued next, so the writer writes the rest before anything else.
    frame.remove(0, qsizetype(size));
    return false;
}

asio::awaitable<CncPacket> CncConnection::nextPacket(Duration timeout)
{
    const auto self = shared_from_this();
    if (cancelled(co_await asio::this_coro::cancellation_state)) {
        throw CancellationError();
    }
    CncPacket packet = co_await onStrand(link_->strand, link_->next(deadlineAfter(timeout)));
    co_return packet;
}

asio::awaitable<CncPacket> CncConnection::Link::next(TimePoint deadlineAt)
{
    const auto self = shared_from_this();
    const asio::cancellation_state task = co_await asio::this_coro::cancellation_state;
    for (;;) {
        if (!received.empty()) {
            CncPacket packet = std::move(received.front());
            received.pop_front();
            if (received.size() + 1 == queuedPacketLimit) {
                room.cancel();
            }
            co_return packet;
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!connected || Clock::now() >= deadlineAt) {
            throw UploadError::timedOut();
        }
        waitingUntil = deadlineAt;
        waitTimedOut = false;
        armPacketDeadline(deadlineAt);
        std::error_code woken;
        co_await arrival.async_wait(asio::redirect_error(asio::use_awaitable, woken));
        waitingUntil.reset();
        // A packet that came at the deadline is kept.
        if (!received.empty() || failure) {
            continue;
        }
        if (waitTimedOut) {
            throw UploadError::timedOut();
        }
        if (cancelled(task)) {
            throw CancellationError();
        }
    }
}

void CncConnection::fail(std::exception_ptr error)
{
    asio::dispatch(link_->strand, [self = shared_from_this(), error = std::move(error)] { self->link_->latch(error); });
}

void CncConnection::close()
{
    asio::dispatch(link_->strand, [self = shared_from_this()] {
        self->link_->latch(std::make_exception_ptr(UploadError::cancelled()));
        self->link_->closeTransport();
    });
}

void CncConnection::Link::ingest(QByteArrayView bytes)
{
    parser.append(bytes);
    const bool wasEmpty = received.empty();
    while (auto packet = parser.next()) {
        received.push_back(std::move(*packet));
    }
    if (wasEmpty && !received.empty()) {
        arrival.cancel();
    }
}

void CncConnection::Link::armPacketDeadline(TimePoint at)
{
    if (at >= packetDeadlineAt) {
        // Due earlier already: it moves on to the wait's own deadline then.
        return;
    }
    packetDeadlineAt = at;
    packetDeadline.expires_at(at);
    packetDeadline.async_wait([weak = weak_from_this(), at](const std::error_code& error) {
        const auto self = weak.lock();
        if (!self || error || self->packetDeadlineAt != at) {
            return;
        }
        self->packetDeadlineAt = TimePoint::max();
        if (!self->waitingUntil) {
            return;
        }
        if (Clock::now() >= *self->waitingUntil) {
            self->waitTimedOut = true;
            self->arrival.cancel();
        } else {
            self->armPacketDeadline(*self->waitingUntil);
        }
    });
}

void CncConnection::Link::latch(const std::exception_ptr& error)
{
    if (!failure) {
        failure = error;
    }
    arrival.cancel();
    if (connecting) {
        // Ends the attempt (operation_aborted); the socket is closed by close().
        std::error_code ignored;
        socket.cancel(ignored);
    }
}

void CncConnection::Link::closeTransport()
{
    closed = true;
    if (!writerEnd) {
        // Until the writer has seen it.
        writerEnd = asio::error::bad_descriptor;
    }
    std::error_code ignored;
    socket.close(ignored);
    room.cancel();
    framesQueued.cancel();
    packetDeadline.cancel();
    packetDeadlineAt = TimePoint::max();
}

} // namespace quorvel
