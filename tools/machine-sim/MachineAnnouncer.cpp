/*
 * Builds the announcement once, at construction, and sends those same bytes from a coroutine that
 * runs on the given io_context, pausing on a timer between sends.
 */
#include "MachineAnnouncer.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace quorvel::sim {

MachineAnnouncer::MachineAnnouncer(asio::io_context& context, const SimulatorOptions& options, quint16 tcpPort)
    : context_(context),
      socket_(context, asio::ip::udp::v4()),
      target_(asio::ip::make_address_v4(options.announceHost.toStdString()), options.announcePort),
      timer_(context),
      interval_(options.announceInterval),
      datagram_(datagram(options, tcpPort))
{ }

QByteArray MachineAnnouncer::datagram(const SimulatorOptions& options, quint16 tcpPort)
{
    // A machine listening on every interface is reached on loopback here.
    const QString address
        = options.listenAddress == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : options.listenAddress;
    return QStringLiteral("%1,%2,%3,%4").arg(options.name, address).arg(tcpPort).arg(options.busy ? 1 : 0).toUtf8();
}

void MachineAnnouncer::start()
{
    // The coroutine works on this object's socket, timer and datagram, so the announcer must
    // outlive its run.
    asio::co_spawn(context_, announce(), asio::detached);
}

asio::awaitable<void> MachineAnnouncer::announce()
{
    while (true) {
        std::error_code error;
        // A failed send ends up in `error` and costs one announcement; thrown instead, it would
        // end the loop.
        co_await socket_.async_send_to(asio::buffer(datagram_.constData(), static_cast<std::size_t>(datagram_.size())),
            target_, asio::redirect_error(asio::use_awaitable, error));
        timer_.expires_after(interval_);
        co_await timer_.async_wait(asio::use_awaitable);
    }
}

} // namespace quorvel::sim
