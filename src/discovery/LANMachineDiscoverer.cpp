#include "discovery/LANMachineDiscoverer.h"

#include "discovery/CncDiscoveryDatagram.h"
#include "discovery/DiscoveryPacketError.h"
#include "link/DeadlineRace.h"
#include "link/StrandTask.h"

#include <asio/experimental/deferred.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <QByteArray>
#include <QSet>

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

// Larger than any UDP payload, so that no announcement is cut short.
constexpr qsizetype datagramCapacity = 65536;

// Only address reuse: with port reuse as well, Linux would share out unicast announcements
// between this socket and any other listener on the port, without an error.
std::error_code bind(asio::ip::udp::socket& socket, const asio::ip::udp::endpoint& endpoint)
{
    std::error_code error;
    socket.open(endpoint.protocol(), error);
    if (!error) {
        socket.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        socket.bind(endpoint, error);
    }
    return error;
}

// The announcing machine, or nothing for a refused announcement.
std::optional<Machine> announced(QByteArrayView datagram)
{
    try {
        return CncDiscoveryDatagram::decode(datagram);
    } catch (const DiscoveryPacketError&) {
        return std::nullopt;
    }
}

// One run on the task's strand: listens until the duration has passed and reports each machine
// id once. The socket closes as the run ends.
asio::awaitable<void> listen(std::shared_ptr<StrandTask> task, asio::ip::udp::socket socket,
    std::chrono::milliseconds duration, std::function<void(const Machine&)> onMachine)
{
    asio::steady_timer end(task->strand(), duration);
    QByteArray buffer(datagramCapacity, '\0');
    asio::ip::udp::endpoint sender;
    QSet<QString> reported;
    for (;;) {
        const auto [order, error, size, timerError] = co_await raceWithDeadline(
            socket.async_receive_from(
                asio::buffer(buffer.data(), std::size_t(buffer.size())), sender, asio::experimental::deferred),
            end);
        if (!error && size > 0) {
            const std::optional<Machine> machine = announced(QByteArrayView(buffer.constData(), qsizetype(size)));
            if (machine && !reported.contains(machine->id())) {
                reported.insert(machine->id());
                task->deliver([&] { onMachine(*machine); });
            }
        }
        if (!timerError) {
            co_return;
        }
        if (error == asio::error::operation_aborted) {
            // Cancelled: the handle has closed the gate already.
            co_return;
        }
        if (error) {
            throw std::system_error(error);
        }
    }
}

asio::awaitable<void> failure(std::error_code error)
{
    throw std::system_error(error);
    co_return;
}

} // namespace

LANMachineDiscoverer::LANMachineDiscoverer(asio::io_context& context, quint16 port, asio::ip::address_v4 bindAddress)
    : context_(context), port_(port), bindAddress_(bindAddress)
{ }

TaskHandlePtr LANMachineDiscoverer::discover(std::chrono::milliseconds duration,
    std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd)
{
    auto task = std::make_shared<StrandTask>(asio::make_strand(context_));
    // Bound at once, on the caller's thread, so that announcements sent after discover() returned
    // are received; the run itself starts on the strand.
    asio::ip::udp::socket socket(task->strand());
    if (const std::error_code error = bind(socket, {bindAddress_, port_})) {
        return StrandTask::spawn(task, failure(error), std::move(onEnd));
    }
    return StrandTask::spawn(task, listen(task, std::move(socket), duration, std::move(onMachine)), std::move(onEnd));
}

} // namespace quorvel
