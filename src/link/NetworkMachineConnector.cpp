#include "link/NetworkMachineConnector.h"

#include "base/Logger.h"
#include "base/QuorvelError.h"
#include "link/DeadlineRace.h"
#include "values/BadURLError.h"
#include "values/UploadError.h"

#include <asio/experimental/deferred.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <system_error>

namespace quorvel {

namespace {

asio::awaitable<void> checkWithin(Machine machine, std::chrono::milliseconds timeout)
{
    if (machine.port == 0) {
        throw BadURLError{};
    }
    std::error_code addressError;
    const auto address = asio::ip::make_address(machine.ipAddress.toStdString(), addressError);
    if (addressError) {
        throw std::system_error(addressError);
    }
    qCDebug(checkLog) << "Checking" << machine.id();
    const auto executor = co_await asio::this_coro::executor;
    // Closed as the check ends.
    asio::ip::tcp::socket socket(executor);
    asio::steady_timer deadline(executor, timeout);
    const auto [order, error, timerError] = co_await raceWithDeadline(
        socket.async_connect({address, machine.port}, asio::experimental::deferred), deadline);
    if (!error) {
        // Established, if need be at the very deadline.
        qCDebug(checkLog) << machine.id() << "accepted the connection";
        co_return;
    }
    if (error != asio::error::operation_aborted) {
        qCDebug(checkLog) << machine.id() << "refused the connection:" << error.message().c_str();
        throw std::system_error(error);
    }
    if (!timerError) {
        qCDebug(checkLog) << machine.id() << "did not answer in time";
        throw UploadError::timedOut();
    }
    throw CancellationError{};
}

} // namespace

asio::awaitable<void> NetworkMachineConnector::check(Machine machine) const
{
    // The run keeps nothing of the connector, which may go before it ends.
    return checkWithin(std::move(machine), timeout_);
}

} // namespace quorvel
