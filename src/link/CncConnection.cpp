#include "link/CncConnection.h"

#include "link/UploadError.h"

#include <asio/bind_executor.hpp>
#include <asio/ip/address.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace quorvel {

namespace {

constexpr std::size_t receiveSize = 65536;

std::exception_ptr transportError(const std::error_code& error)
{
    return std::make_exception_ptr(std::system_error(error));
}

} // namespace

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
    : strand_(std::move(strand)),
      readBuffer_(receiveSize),
      socket_(strand_),
      connectTimer_(strand_),
      waitTimer_(strand_)
{
    const asio::ip::address address = asio::ip::make_address(machine.ipAddress.toStdString(), addressError_);
    endpoint_ = asio::ip::tcp::endpoint(address, machine.port);
}

CncConnection::~CncConnection() = default;

asio::awaitable<void> CncConnection::connect(Duration timeout)
{
    // Not a coroutine itself: closures built inside a co_await expression trip GCC 12.
    auto self = shared_from_this();
    return suspendOnOneShot<void>(
        [self, timeout](OneShotPtr<void> completion) {
            asio::post(self->strand_, [self, completion = std::move(completion), timeout]() mutable {
                self->startConnecting(std::move(completion), timeout);
            });
        },
        [self](const OneShotPtr<void>& completion) {
            self->close();
            completion->resume(std::make_exception_ptr(CancellationError()));
        });
}

void CncConnection::startConnecting(OneShotPtr<void> completion, Duration timeout)
{
    if (closed_) {
        completion->resume(std::make_exception_ptr(UploadError::cancelled()));
        return;
    }
    if (addressError_) {
        // Latched before the caller resumes, perhaps inline, and carries on.
        const std::exception_ptr error = transportError(addressError_);
        fail(error);
        completion->resume(error);
        return;
    }
    std::weak_ptr<CncConnection> weak = weak_from_this();
    socket_.async_connect(endpoint_, asio::bind_executor(strand_, [weak, completion](const std::error_code& error) {
        if (auto self = weak.lock()) {
            self->connected(completion, error);
        }
    }));
    // The time-out only decides the wait; the attempt itself goes on until close().
    connectTimer_.expires_after(timeout);
    connectTimer_.async_wait([completion](const std::error_code& error) {
        if (!error) {
            completion->resume(std::make_exception_ptr(UploadError::timedOut()));
        }
    });
}

void CncConnection::connected(const OneShotPtr<void>& completion, const std::error_code& error)
{
    if (!observing_) {
        // close() ran: only the timer may still end the wait.
        return;
    }
    connectTimer_.cancel();
    if (!error) {
        std::error_code ignored;
        // One small frame answers another: Nagle's algorithm could only hold them back.
        socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        std::error_code blocking;
        socket_.non_blocking(true, blocking);
        canWriteNow_ = !blocking;
        if (completion->resume()) {
            receiveNext();
        }
        return;
    }
    if (error == asio::error::operation_aborted) {
        completion->resume(std::make_exception_ptr(UploadError::cancelled()));
        return;
    }
    const std::exception_ptr failure = transportError(error);
    fail(failure);
    completion->resume(failure);
}

void CncConnection::receiveNext()
{
    std::weak_ptr<CncConnection> weak = weak_from_this();
    socket_.async_read_some(
        asio::buffer(readBuffer_), asio::bind_executor(strand_, [weak](const std::error_code& error, std::size_t size) {
            if (auto self = weak.lock()) {
                self->received(error, size);
            }
        }));
}

void CncConnection::received(const std::error_code& error, std::size_t size)
{
    if (size > 0) {
        ingest(QByteArrayView(readBuffer_.data(), qsizetype(size)));
    }
    if (error == asio::error::eof) {
        fail(std::make_exception_ptr(
            UploadError::invalidResponse(QStringLiteral("The machine closed the connection."))));
        return;
    }
    if (error) {
        fail(transportError(error));
        return;
    }
    receiveNext();
}

void CncConnection::ingest(QByteArrayView bytes)
{
    OneShotPtr<CncPacket> taken;
    std::optional<CncPacket> packet;
    {
        const std::scoped_lock guard(lock_);
        parser_.append(bytes);
        while (auto next = parser_.next()) {
            received_.push_back(std::move(*next));
        }
        if (waiter_ && !received_.empty()) {
            taken = std::exchange(waiter_, nullptr);
            packet = std::move(received_.front());
            received_.pop_front();
        }
    }
    if (taken) {
        taken->resume(std::move(*packet));
    }
}

asio::awaitable<void> CncConnection::send(CncPacket packet, std::optional<Duration> timeout)
{
    QByteArray frame = packet.encoded();
    asio::awaitable<void> sending = sendFrame(std::move(frame), timeout);
    co_await std::move(sending);
}

asio::awaitable<void> CncConnection::sendFrame(QByteArray frame, std::optional<Duration> timeout)
{
    if (strand_.running_in_this_thread()) {
        const std::size_t written = writeNow(frame);
        if (written == std::size_t(frame.size())) {
            co_return;
        }
        frame.remove(0, qsizetype(written));
    }
    asio::awaitable<void> writing = write(std::move(frame), timeout);
    co_await std::move(writing);
}

std::size_t CncConnection::writeNow(const QByteArray& frame)
{
    if (!canWriteNow_ || closed_ || !writes_.empty()) {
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

asio::awaitable<void> CncConnection::write(QByteArray frame, std::optional<Duration> timeout)
{
    auto self = shared_from_this();
    return suspendOnOneShot<void>(
        [self, frame = std::move(frame), timeout](OneShotPtr<void> completion) mutable {
            PendingWrite pending{std::move(frame), std::move(completion), nullptr};
            // On the strand already: queued at once, so the rest of a frame begun by writeNow
            // goes out before any other write.
            if (self->strand_.running_in_this_thread()) {
                self->queueWrite(std::move(pending), timeout);
                return;
            }
            asio::post(self->strand_, [self, pending = std::move(pending), timeout]() mutable {
                self->queueWrite(std::move(pending), timeout);
            });
        },
        // A write that has begun is finished: bytes the machine may already have must be
        // accounted for, and the cancelled task still gets to send its fileCancel.
        [](const OneShotPtr<void>&) {});
}

void CncConnection::queueWrite(PendingWrite write, std::optional<Duration> timeout)
{
    if (timeout) {
        // Counted from the moment the send was asked for, queued writes before it included.
        write.deadline = std::make_shared<asio::steady_timer>(strand_, *timeout);
        std::weak_ptr<CncConnection> weak = weak_from_this();
        write.deadline->async_wait([weak, completion = write.completion](const std::error_code& error) {
            auto self = weak.lock();
            if (!error && self) {
                self->writeTimedOut(completion);
            }
        });
    }
    writes_.push_back(std::move(write));
    if (writes_.size() == 1) {
        startWrite();
    }
}

void CncConnection::writeTimedOut(const OneShotPtr<void>& completion)
{
    // Until written() takes it off the queue, nothing else completes a write.
    const bool pending = std::any_of(
        writes_.begin(), writes_.end(), [&](const PendingWrite& write) { return write.completion == completion; });
    if (!pending) {
        return;
    }
    const std::exception_ptr timedOut = std::make_exception_ptr(UploadError::timedOut());
    fail(timedOut);
    closeTransport();
    completion->resume(timedOut);
}

void CncConnection::startWrite()
{
    const QByteArray& frame = writes_.front().frame;
    std::weak_ptr<CncConnection> weak = weak_from_this();
    asio::async_write(socket_, asio::buffer(frame.constData(), std::size_t(frame.size())),
        asio::bind_executor(strand_, [weak](const std::error_code& error, std::size_t) {
            if (auto self = weak.lock()) {
                self->written(error);
            }
        }));
}

void CncConnection::written(const std::error_code& error)
{
    const PendingWrite done = std::move(writes_.front());
    writes_.pop_front();
    if (done.deadline) {
        done.deadline->cancel();
    }
    if (!writes_.empty()) {
        startWrite();
    }
    if (error) {
        done.completion->resume(transportError(error));
    } else {
        done.completion->resume();
    }
}

asio::awaitable<CncPacket> CncConnection::nextPacket(Duration timeout)
{
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        throw CancellationError();
    }
    std::optional<CncPacket> queued = takeQueued();
    if (queued) {
        co_return std::move(*queued);
    }
    const TimePoint now = std::chrono::steady_clock::now();
    const TimePoint deadline = timeout < TimePoint::max() - now ? now + timeout : TimePoint::max();
    asio::awaitable<CncPacket> waiting = waitForPacket(deadline);
    CncPacket packet = co_await std::move(waiting);
    co_return packet;
}

std::optional<CncPacket> CncConnection::takeQueued()
{
    std::exception_ptr failure;
    {
        const std::scoped_lock guard(lock_);
        if (!received_.empty()) {
            std::optional<CncPacket> packet = std::move(received_.front());
            received_.pop_front();
            return packet;
        }
        failure = failure_;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::nullopt;
}

asio::awaitable<CncPacket> CncConnection::waitForPacket(TimePoint deadline)
{
    auto self = shared_from_this();
    return suspendOnOneShot<CncPacket>(
        [self, deadline](const OneShotPtr<CncPacket>& waiter) {
            if (!self->waitForPacket(waiter, deadline)) {
                return;
            }
            if (self->strand_.running_in_this_thread()) {
                self->armWaitTimer(deadline);
            } else {
                asio::post(self->strand_, [self, deadline] { self->armWaitTimer(deadline); });
            }
        },
        [self](const OneShotPtr<CncPacket>& waiter) {
            self->abandonWait(waiter, std::make_exception_ptr(CancellationError()));
        });
}

bool CncConnection::waitForPacket(const OneShotPtr<CncPacket>& waiter, TimePoint deadline)
{
    std::optional<CncPacket> packet;
    std::exception_ptr failure;
    {
        const std::scoped_lock guard(lock_);
        if (!received_.empty()) {
            packet = std::move(received_.front());
            received_.pop_front();
        } else if (failure_) {
            failure = failure_;
        } else {
            waiter_ = waiter;
            waiterDeadline_ = deadline;
            return true;
        }
    }
    if (packet) {
        waiter->resume(std::move(*packet));
    } else {
        waiter->resume(failure);
    }
    return false;
}

void CncConnection::armWaitTimer(TimePoint deadline)
{
    if (waitTimerDue_ && *waitTimerDue_ <= deadline) {
        return;
    }
    waitTimerDue_ = deadline;
    waitTimer_.expires_at(deadline);
    std::weak_ptr<CncConnection> weak = weak_from_this();
    waitTimer_.async_wait([weak](const std::error_code& error) {
        auto self = weak.lock();
        if (!error && self) {
            self->waitTimerFired();
        }
    });
}

void CncConnection::waitTimerFired()
{
    waitTimerDue_.reset();
    OneShotPtr<CncPacket> due;
    std::optional<TimePoint> later;
    {
        const std::scoped_lock guard(lock_);
        if (waiter_ && waiterDeadline_ <= std::chrono::steady_clock::now()) {
            due = std::exchange(waiter_, nullptr);
        } else if (waiter_) {
            later = waiterDeadline_;
        }
    }
    if (later) {
        armWaitTimer(*later);
    }
    if (due) {
        due->resume(std::make_exception_ptr(UploadError::timedOut()));
    }
}

void CncConnection::abandonWait(const OneShotPtr<CncPacket>& waiter, const std::exception_ptr& error)
{
    {
        const std::scoped_lock guard(lock_);
        if (waiter_ == waiter) {
            waiter_.reset();
        }
    }
    // Finds the one-shot used when a packet or a failure got there first.
    waiter->resume(error);
}

void CncConnection::fail(std::exception_ptr error)
{
    OneShotPtr<CncPacket> taken;
    {
        const std::scoped_lock guard(lock_);
        if (!failure_) {
            failure_ = error;
        }
        taken = std::exchange(waiter_, nullptr);
    }
    if (taken) {
        taken->resume(std::move(error));
    }
}

void CncConnection::close()
{
    asio::post(strand_, [self = shared_from_this()] { self->closeTransport(); });
    fail(std::make_exception_ptr(UploadError::cancelled()));
}

void CncConnection::closeTransport()
{
    observing_ = false;
    closed_ = true;
    std::error_code ignored;
    socket_.close(ignored);
    // Every later wait fails at once with the latched failure.
    waitTimer_.cancel();
    waitTimerDue_.reset();
}

qint64 CncConnection::resynchronisedBytes() const
{
    const std::scoped_lock guard(lock_);
    return parser_.resynchronisedBytes();
}

qint64 CncConnection::ignoredFrames() const
{
    const std::scoped_lock guard(lock_);
    return parser_.ignoredFrames();
}

} // namespace quorvel
