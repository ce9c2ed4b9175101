#include "link/NetworkMachineConnector.h"

#include "link/BadURLError.h"
#include "link/ConnectionCompletion.h"
#include "link/UploadError.h"

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <memory>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

using Strand = asio::strand<asio::io_context::executor_type>;

// One check: its own socket on its own strand, and a timer on the plain io_context executor, so
// that the connection's outcome and the time-out really race for the completion.
class ConnectionCheck final : public std::enable_shared_from_this<ConnectionCheck> {
public:
    ConnectionCheck(asio::io_context& context, std::function<void(std::exception_ptr)> onEnd)
        : strand_(asio::make_strand(context)), socket_(strand_), timer_(context), completion_(std::move(onEnd))
    { }

    void start(const asio::ip::tcp::endpoint& endpoint, std::chrono::milliseconds timeout)
    {
        timer_.expires_after(timeout);
        timer_.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (error) {
                return; // withdrawn when the check ended
            }
            self->completion_.resume(std::make_exception_ptr(UploadError::timedOut()));
            self->closeOnStrand();
        });
        asio::post(strand_, [self = shared_from_this(), endpoint] {
            self->socket_.async_connect(endpoint, [self](const std::error_code& error) { self->connected(error); });
        });
    }

    // Any thread.
    void cancel()
    {
        completion_.abandon();
        closeOnStrand();
    }

    void failBeforeConnecting(std::exception_ptr error)
    {
        asio::post(strand_, [self = shared_from_this(), error = std::move(error)] { self->completion_.resume(error); });
    }

private:
    void connected(const std::error_code& error)
    {
        if (!error) {
            completion_.resume();
        } else if (error == asio::error::operation_aborted) {
            completion_.resume(std::make_exception_ptr(CancellationError{}));
        } else {
            completion_.resume(std::make_exception_ptr(std::system_error(error)));
        }
        close();
    }

    void closeOnStrand()
    {
        asio::post(strand_, [self = shared_from_this()] { self->close(); });
    }

    // On the strand.
    void close()
    {
        std::error_code ignored;
        socket_.close(ignored);
        // The timer on the io_context executor: cancel is safe against its handler running,
        // which touches only the completion and the strand.
        timer_.cancel();
    }

    Strand strand_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    ConnectionCompletion completion_;
};

class ConnectionCheckHandle final : public TaskHandle {
public:
    explicit ConnectionCheckHandle(std::weak_ptr<ConnectionCheck> check) : check_(std::move(check)) { }
    ~ConnectionCheckHandle() override { cancel(); }

    void cancel() override
    {
        if (const auto check = check_.lock()) {
            check->cancel();
        }
    }

private:
    std::weak_ptr<ConnectionCheck> check_;
};

} // namespace

NetworkMachineConnector::NetworkMachineConnector(asio::io_context& context, std::chrono::milliseconds timeout)
    : context_(context), timeout_(timeout)
{ }

TaskHandlePtr NetworkMachineConnector::checkConnection(
    const Machine& machine, std::function<void(std::exception_ptr)> onEnd)
{
    auto check = std::make_shared<ConnectionCheck>(context_, std::move(onEnd));
    auto handle = std::make_unique<ConnectionCheckHandle>(check);

    if (machine.port == 0) {
        check->failBeforeConnecting(std::make_exception_ptr(BadURLError{}));
        return handle;
    }
    std::error_code addressError;
    const auto address = asio::ip::make_address(machine.ipAddress.toStdString(), addressError);
    if (addressError) {
        check->failBeforeConnecting(std::make_exception_ptr(std::system_error(addressError)));
        return handle;
    }
    check->start({address, machine.port}, timeout_);
    return handle;
}

} // namespace quorvel
