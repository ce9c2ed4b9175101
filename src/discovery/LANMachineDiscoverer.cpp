#include "discovery/LANMachineDiscoverer.h"

#include "base/Logger.h"
#include "base/QuorvelError.h"
#include "discovery/CncDiscoveryDatagram.h"
#include "link/DeadlineRace.h"
#include "values/DiscoveryPacketError.h"

#include <asio/experimental/deferred.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <QByteArray>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

// Larger than any UDP payload, so that no announcement is cut short.
constexpr qsizetype datagramCapacity = 65536;

// A thousand machines announcing at once queue about 0.8 MiB in the kernel (it counts some 830
// bytes per small datagram); the default buffer holds 256 of them. The kernel grants at most
// twice its net.core.rmem_max; where that maximum is low the drain below has to keep up.
constexpr int receiveBufferSize = 4 * 1024 * 1024;

// Datagrams taken in one go before the run looks at its deadline again.
constexpr std::size_t drainLimit = 512;

// Only address reuse: with port reuse as well, Linux would share out unicast announcements
// between this socket and any other listener on the port, without an error. Non-blocking, so that
// a burst is drained datagram by datagram without waiting in between.
std::error_code bind(asio::ip::udp::socket& socket, const asio::ip::udp::endpoint& endpoint)
{
    std::error_code error;
    socket.open(endpoint.protocol(), error);
    if (!error) {
        socket.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        // A smaller buffer than asked for still works, only less of a burst fits in it.
        std::error_code ignored;
        socket.set_option(asio::socket_base::receive_buffer_size(receiveBufferSize), ignored);
        socket.non_blocking(true, error);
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
    } catch (const DiscoveryPacketError& error) {
        qCDebug(discoveryLog) << "Refused an announcement:" << error.description();
        return std::nullopt;
    }
}

// The size of the next datagram already received, or nothing when there is none (yet).
std::optional<std::size_t> receiveNow(asio::ip::udp::socket& socket, QByteArray& buffer)
{
    std::error_code error;
    const std::size_t size = socket.receive(asio::buffer(buffer.data(), std::size_t(buffer.size())), 0, error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        return std::nullopt;
    }
    if (error) {
        throw std::system_error(error);
    }
    return size;
}

// One run: listens until the duration has passed and reports each machine
// id once. It waits only when the socket has nothing more to give, so that a burst of
// announcements leaves the kernel's buffer as fast as it comes in. The socket closes as the run
// ends.
asio::awaitable<void> listen(
    asio::ip::udp::socket socket, std::chrono::milliseconds duration, std::function<void(const Machine&)> onMachine)
{
    asio::steady_timer end(co_await asio::this_coro::executor, duration);
    QByteArray buffer(datagramCapacity, '\0');
    QSet<QString> reported;
    for (;;) {
        for (std::size_t taken = 0; taken < drainLimit; ++taken) {
            const std::optional<std::size_t> size = receiveNow(socket, buffer);
            if (!size) {
                break;
            }
            if (*size == 0) {
                continue;
            }
            const std::optional<Machine> machine = announced(QByteArrayView(buffer.constData(), qsizetype(*size)));
            if (machine && !reported.contains(machine->id())) {
                reported.insert(machine->id());
                qCDebug(discoveryLog) << "Announced:" << machine->name << "at" << machine->id();
                onMachine(*machine);
            }
        }
        // After a full batch the socket is still readable and the wait ends at once, unless the
        // duration is over.
        const auto [order, error, timerError] = co_await raceWithDeadline(
            socket.async_wait(asio::socket_base::wait_read, asio::experimental::deferred), end);
        if (!timerError) {
            co_return;
        }
        if (error == asio::error::operation_aborted) {
            throw CancellationError{};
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

asio::awaitable<void> LANMachineDiscoverer::discover(
    std::chrono::milliseconds duration, std::function<void(const Machine&)> onMachine) const
{
    // Bound now, on the caller's thread, so that announcements sent once discover() has returned
    // are received; the run listens once it is awaited.
    asio::ip::udp::socket socket(context_);
    if (const std::error_code error = bind(socket, {bindAddress_, port_})) {
        return failure(error);
    }
    return listen(std::move(socket), duration, std::move(onMachine));
}

} // namespace quorvel
