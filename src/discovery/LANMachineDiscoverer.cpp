#include "discovery/LANMachineDiscoverer.h"

#include "discovery/CncDiscoveryDatagram.h"
#include "discovery/DiscoveryPacketError.h"
#include "discovery/DiscoveryState.h"

#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <atomic>
#include <memory>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

using Strand = asio::strand<asio::io_context::executor_type>;

#if defined(SO_REUSEPORT)
using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
#endif

// Larger than any UDP payload, so that no announcement is cut short.
constexpr qsizetype datagramCapacity = 65536;

// One run: everything but cancel() happens on the run's strand.
class DiscoveryRun final : public std::enable_shared_from_this<DiscoveryRun> {
public:
    DiscoveryRun(asio::io_context& context, std::function<void(const Machine&)> onMachine,
        std::function<void(std::exception_ptr)> onEnd)
        : strand_(asio::make_strand(context)),
          socket_(strand_),
          timer_(strand_),
          buffer_(datagramCapacity, '\0'),
          onMachine_(std::move(onMachine)),
          onEnd_(std::move(onEnd))
    { }

    // Binds at once, on the caller's thread, so that announcements sent after discover()
    // returned are received; nothing else touches the socket before the posted start.
    void start(const asio::ip::udp::endpoint& endpoint, std::chrono::milliseconds duration)
    {
        if (const auto error = bind(endpoint)) {
            asio::post(strand_, [self = shared_from_this(), error] {
                self->finish(std::make_exception_ptr(std::system_error(error)));
            });
            return;
        }
        asio::post(strand_, [self = shared_from_this(), duration] {
            self->receive();
            self->timer_.expires_after(duration);
            self->timer_.async_wait([self](const std::error_code&) { self->finish(nullptr); });
        });
    }

    // Any thread.
    void cancel()
    {
        abandoned_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->finish(nullptr); });
    }

private:
    std::error_code bind(const asio::ip::udp::endpoint& endpoint)
    {
        std::error_code error;
        socket_.open(endpoint.protocol(), error);
        if (!error) {
            socket_.set_option(asio::socket_base::reuse_address(true), error);
        }
#if defined(SO_REUSEPORT)
        if (!error) {
            socket_.set_option(ReusePort(true), error);
        }
#endif
        if (!error) {
            socket_.bind(endpoint, error);
        }
        return error;
    }

    void receive()
    {
        socket_.async_receive_from(asio::buffer(buffer_.data(), static_cast<std::size_t>(buffer_.size())), sender_,
            [self = shared_from_this()](
                const std::error_code& error, std::size_t size) { self->received(error, size); });
    }

    void received(const std::error_code& error, std::size_t size)
    {
        if (ended_) {
            return;
        }
        if (error) {
            finish(std::make_exception_ptr(std::system_error(error)));
            return;
        }
        if (size > 0) {
            report(QByteArrayView(buffer_.constData(), static_cast<qsizetype>(size)));
        }
        receive();
    }

    void report(QByteArrayView datagram)
    {
        Machine machine;
        try {
            machine = CncDiscoveryDatagram::decode(datagram);
        } catch (const DiscoveryPacketError&) {
            return;
        }
        if (state_.insert(machine.id()) && !abandoned_) {
            onMachine_(machine);
        }
    }

    void finish(std::exception_ptr error)
    {
        if (ended_) {
            return;
        }
        ended_ = true;
        std::error_code ignored;
        socket_.close(ignored);
        timer_.cancel();
        // Released here, on the network thread, whatever they captured.
        auto onEnd = std::exchange(onEnd_, nullptr);
        onMachine_ = nullptr;
        if (!abandoned_) {
            onEnd(std::move(error));
        }
    }

    Strand strand_;
    asio::ip::udp::socket socket_;
    asio::steady_timer timer_;
    QByteArray buffer_;
    asio::ip::udp::endpoint sender_;
    DiscoveryState state_;
    std::function<void(const Machine&)> onMachine_;
    std::function<void(std::exception_ptr)> onEnd_;
    std::atomic<bool> abandoned_{false};
    bool ended_ = false;
};

class DiscoveryHandle final : public TaskHandle {
public:
    explicit DiscoveryHandle(std::weak_ptr<DiscoveryRun> run) : run_(std::move(run)) { }
    ~DiscoveryHandle() override { cancel(); }

    void cancel() override
    {
        if (const auto run = run_.lock()) {
            run->cancel();
        }
    }

private:
    std::weak_ptr<DiscoveryRun> run_;
};

} // namespace

LANMachineDiscoverer::LANMachineDiscoverer(asio::io_context& context, quint16 port, asio::ip::address_v4 bindAddress)
    : context_(context), port_(port), bindAddress_(bindAddress)
{ }

TaskHandlePtr LANMachineDiscoverer::discover(std::chrono::milliseconds duration,
    std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd)
{
    auto run = std::make_shared<DiscoveryRun>(context_, std::move(onMachine), std::move(onEnd));
    run->start({bindAddress_, port_}, duration);
    return std::make_unique<DiscoveryHandle>(run);
}

} // namespace quorvel
