// cancellation_signal::emit, not Qt's keyword.
#define QT_NO_EMIT
#include "link/CncConnection.h"

#include "link/DeadlineRace.h"
#include "values/UploadError.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/ip/address.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace quorvel {

namespace {

using asio::experimental::deferred;

constexpr std::size_t receiveSize = 65536;

std::exception_ptr transportError(const std::error_code& error)
{
    return std::make_exception_ptr(std::system_error(error));
}

std::exception_ptr cancelled()
{
    return std::make_exception_ptr(UploadError::cancelled());
}

// `timeout` from now, or never when that lies beyond the clock's range.
std::chrono::steady_clock::time_point deadlineAfter(std::optional<CncConnection::Duration> timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (!timeout || *timeout >= Clock::time_point::max() - now) {
        return Clock::time_point::max();
    }
    return now + *timeout;
}

asio::awaitable<bool> taskCancelled()
{
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

} // namespace

CncConnection::QueuedWrite::QueuedWrite(const Strand& strand) : turn(strand, TimePoint::max()) { }

std::shared_ptr<CncConnection> CncConnection::make(asio::io_context& context, const Machine& machine)
{
    return make(asio::make_strand(context), machine);
}

std::shared_ptr<CncConnection> CncConnection::make(Strand strand, const Machine& machine)
{
    if (machine.port == 0) {
        throw UploadError::rejected(QStringLiteral("%1 is not a usable TCP port.").arg(machine.port));
    }
    return std::shared_ptr<CncConnection>(new CncConnection(std::move(strand), machine));
}

CncConnection::CncConnection(Strand strand, const Machine& machine)
    : strand_(std::move(strand)), readBuffer_(receiveSize), socket_(strand_), watchdog_(strand_, TimePoint::max())
{
    const asio::ip::address address = asio::ip::make_address(machine.ipAddress.toStdString(), addressError_);
    endpoint_ = asio::ip::tcp::endpoint(address, machine.port);
}

CncConnection::~CncConnection() = default;

template <typename Result> asio::awaitable<Result> CncConnection::onStrand(asio::awaitable<Result> operation)
{
    if (strand_.running_in_this_thread()) {
        return operation;
    }
    // The task's cancellation follows the operation there.
    return asio::co_spawn(strand_, std::move(operation), asio::use_awaitable);
}

asio::awaitable<void> CncConnection::connect(Duration timeout)
{
    const auto self = shared_from_this();
    co_await onStrand(connectOnStrand(timeout));
}

asio::awaitable<void> CncConnection::connectOnStrand(Duration timeout)
{
    const auto self = shared_from_this();
    if (closed_) {
        throw UploadError::cancelled();
    }
    if (failure_) {
        // fail() came first, e.g. the user's cancel while the connection was being made.
        std::rethrow_exception(failure_);
    }
    if (addressError_) {
        const std::exception_ptr error = transportError(addressError_);
        latch(error);
        std::rethrow_exception(error);
    }
    // The time-out only ends the wait; a connection that came about by then is kept.
    asio::steady_timer deadline(strand_, deadlineAfter(timeout));
    connecting_ = true;
    const auto [order, error, timerError]
        = co_await raceWithDeadline(socket_.async_connect(endpoint_, deferred), deadline);
    connecting_ = false;
    if (!error) {
        std::error_code ignored;
        // One small frame answers another: Nagle's algorithm could only hold them back.
        socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        std::error_code blocking;
        socket_.non_blocking(true, blocking);
        canWriteNow_ = !blocking;
        connected_ = true;
        co_return;
    }
    if (error != asio::error::operation_aborted) {
        const std::exception_ptr failure = transportError(error);
        latch(failure);
        std::rethrow_exception(failure);
    }
    if (closed_) {
        throw UploadError::cancelled();
    }
    if (!timerError) {
        throw UploadError::timedOut();
    }
    if (failure_) {
        // fail() ended the attempt.
        std::rethrow_exception(failure_);
    }
    // The task was cancelled: an attempt left half made is of no use to anybody.
    latch(cancelled());
    closeTransport();
    throw CancellationError();
}

asio::awaitable<void> CncConnection::receive()
{
    // The reactor's read alone: it tries a receive at once and, when that finds nothing, waits
    // for readability and receives again. A receive of our own before it would find nothing a
    // second time whenever the machine has not answered yet.
    // The task's cancellation and this connection's own wake-ups (fail, the deadline) end the
    // read alike; which one it was is told by what they leave behind.
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    asio::cancellation_slot taskSlot = state.slot();
    if (taskSlot.is_connected()) {
        taskSlot.assign([this](asio::cancellation_type type) { wake_.emit(type); });
    }
    reading_ = true;
    std::error_code error;
    const std::size_t size = co_await socket_.async_read_some(asio::buffer(readBuffer_),
        asio::bind_cancellation_slot(wake_.slot(), asio::redirect_error(asio::use_awaitable, error)));
    reading_ = false;
    if (taskSlot.is_connected()) {
        taskSlot.clear();
    }
    if (error == asio::error::operation_aborted) {
        if (!failure_ && !waitTimedOut_) {
            throw CancellationError();
        }
        co_return;
    }
    took(size, error);
}

void CncConnection::took(std::size_t size, const std::error_code& error)
{
    if (size > 0) {
        ingest(QByteArrayView(readBuffer_.data(), qsizetype(size)));
    }
    if (error == asio::error::eof) {
        latch(std::make_exception_ptr(
            UploadError::invalidResponse(QStringLiteral("The machine closed the connection."))));
    } else if (error) {
        latch(transportError(error));
    }
}

void CncConnection::ingest(QByteArrayView bytes)
{
    parser_.append(bytes);
    while (auto next = parser_.next()) {
        received_.push_back(std::move(*next));
    }
}

asio::awaitable<void> CncConnection::send(CncPacket packet, std::optional<Duration> timeout)
{
    QByteArray frame = packet.encoded();
    co_await sendFrame(std::move(frame), timeout);
}

asio::awaitable<void> CncConnection::sendFrame(QByteArray frame, std::optional<Duration> timeout)
{
    const auto self = shared_from_this();
    const TimePoint deadline = deadlineAfter(timeout);
    if (strand_.running_in_this_thread()) {
        const std::size_t written = writeNow(frame);
        if (written == std::size_t(frame.size())) {
            co_return;
        }
        // The rest goes next: write() marks the socket taken before anything else can run.
        frame.remove(0, qsizetype(written));
    }
    co_await onStrand(write(std::move(frame), deadline));
}

std::size_t CncConnection::writeNow(const QByteArray& frame)
{
    if (!canWriteNow_ || closed_ || writing_ || !queuedWrites_.empty()) {
        return 0;
    }
    std::error_code error;
    const std::size_t written = socket_.write_some(asio::buffer(frame.constData(), std::size_t(frame.size())), error);
    if (error == asio::error::would_block || error == asio::error::try_again || error == asio::error::interrupted) {
        return 0;
    }
    if (error) {
        throw std::system_error(error);
    }
    return written;
}

asio::awaitable<void> CncConnection::write(QByteArray frame, TimePoint deadlineAt)
{
    const auto self = shared_from_this();
    asio::steady_timer deadline(strand_, deadlineAt);
    if (writing_ || !queuedWrites_.empty()) {
        co_await waitForTurn(deadline);
    }
    writing_ = true;
    const auto [order, error, size, timerError] = co_await raceWithDeadline(
        asio::async_write(socket_, asio::buffer(frame.constData(), std::size_t(frame.size())), deferred), deadline);
    finishWrite();
    if (!error) {
        // Written whole, if need be at the very deadline.
        co_return;
    }
    if (error != asio::error::operation_aborted || closed_) {
        throw std::system_error(error);
    }
    if (!timerError) {
        abandonWrite(
            std::make_exception_ptr(UploadError::timedOut()), std::make_exception_ptr(UploadError::timedOut()));
    }
    abandonWrite(cancelled(), std::make_exception_ptr(CancellationError()));
}

asio::awaitable<void> CncConnection::waitForTurn(asio::steady_timer& deadline)
{
    QueuedWrite queued(strand_);
    queuedWrites_.push_back(&queued);
    const auto [order, turnError, timerError] = co_await raceWithDeadline(queued.turn.async_wait(deferred), deadline);
    if (queued.granted) {
        co_return;
    }
    queuedWrites_.erase(std::find(queuedWrites_.begin(), queuedWrites_.end(), &queued));
    if (!timerError) {
        abandonWrite(
            std::make_exception_ptr(UploadError::timedOut()), std::make_exception_ptr(UploadError::timedOut()));
    }
    abandonWrite(cancelled(), std::make_exception_ptr(CancellationError()));
}

void CncConnection::finishWrite()
{
    writing_ = false;
    if (queuedWrites_.empty()) {
        return;
    }
    QueuedWrite* next = queuedWrites_.front();
    queuedWrites_.pop_front();
    next->granted = true;
    writing_ = true;
    next->turn.cancel();
}

void CncConnection::abandonWrite(const std::exception_ptr& latched, const std::exception_ptr& thrown)
{
    latch(latched);
    closeTransport();
    std::rethrow_exception(thrown);
}

asio::awaitable<CncPacket> CncConnection::nextPacket(Duration timeout)
{
    const auto self = shared_from_this();
    const bool alreadyCancelled = co_await taskCancelled();
    if (alreadyCancelled) {
        throw CancellationError();
    }
    CncPacket packet = co_await onStrand(waitForPacket(deadlineAfter(timeout)));
    co_return packet;
}

asio::awaitable<CncPacket> CncConnection::waitForPacket(TimePoint deadline)
{
    const auto self = shared_from_this();
    waitTimedOut_ = false;
    for (;;) {
        if (!received_.empty()) {
            CncPacket packet = std::move(received_.front());
            received_.pop_front();
            co_return packet;
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (waitTimedOut_ || !connected_) {
            waitTimedOut_ = false;
            throw UploadError::timedOut();
        }
        // The waiting caller reads itself, so that the bytes it waits for resume it directly.
        // A packet that came at the deadline is kept.
        waitDeadline_ = deadline;
        watchDeadline(deadline);
        co_await receive();
        waitDeadline_ = TimePoint::max();
    }
}

void CncConnection::watchDeadline(TimePoint deadline)
{
    // Left armed across waits: a timer that stays the earliest of its queue costs no system call
    // when the next wait begins, where one per wait would cost two per packet.
    if (watchdogArmed_ && watchdog_.expiry() <= deadline) {
        return;
    }
    watchdogArmed_ = true;
    watchdog_.expires_at(deadline);
    watchdog_.async_wait([weak = weak_from_this(), generation = ++watchdogGeneration_](const std::error_code&) {
        if (const auto self = weak.lock(); self && generation == self->watchdogGeneration_) {
            self->watchdogFired();
        }
    });
}

void CncConnection::watchdogFired()
{
    watchdogArmed_ = false;
    if (closed_ || waitDeadline_ == TimePoint::max()) {
        return;
    }
    if (std::chrono::steady_clock::now() < waitDeadline_) {
        // Armed for a wait that has ended since; this one's deadline lies later.
        watchDeadline(waitDeadline_);
        return;
    }
    waitTimedOut_ = true;
    wake_.emit(asio::cancellation_type::total);
}

void CncConnection::fail(std::exception_ptr error)
{
    asio::dispatch(strand_, [self = shared_from_this(), error = std::move(error)] { self->latch(error); });
}

void CncConnection::close()
{
    asio::dispatch(strand_, [self = shared_from_this()] {
        self->latch(cancelled());
        self->closeTransport();
    });
}

void CncConnection::latch(const std::exception_ptr& error)
{
    if (!failure_) {
        failure_ = error;
    }
    if (reading_) {
        wake_.emit(asio::cancellation_type::total);
    }
    if (connecting_) {
        // Ends the attempt (operation_aborted); the socket is closed by close().
        std::error_code ignored;
        socket_.cancel(ignored);
    }
}

void CncConnection::closeTransport()
{
    closed_ = true;
    std::error_code ignored;
    socket_.close(ignored);
    watchdog_.cancel();
    // Writers still waiting for their turn find the socket closed.
    while (!queuedWrites_.empty()) {
        finishWrite();
    }
}

} // namespace quorvel
