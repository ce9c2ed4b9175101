#include "link/NetworkMachineConnector.h"

#include "link/DeadlineRace.h"
#include "link/StrandTask.h"
#include "values/BadURLError.h"
#include "values/UploadError.h"

#include <asio/experimental/deferred.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <memory>
#include <system_error>

namespace quorvel {

namespace {

// One check: its own socket and timer on the task's strand; the socket closes as the check ends.
asio::awaitable<void> check(StrandTask::Strand strand, Machine machine, std::chrono::milliseconds timeout)
{
    if (machine.port == 0) {
        throw BadURLError{};
    }
    std::error_code addressError;
    const auto address = asio::ip::make_address(machine.ipAddress.toStdString(), addressError);
    if (addressError) {
        throw std::system_error(addressError);
    }
    asio::ip::tcp::socket socket(strand);
    asio::steady_timer deadline(strand, timeout);
    const auto [order, error, timerError] = co_await raceWithDeadline(
        socket.async_connect({address, machine.port}, asio::experimental::deferred), deadline);
    if (!error) {
        // Established, if need be at the very deadline.
        co_return;
    }
    if (error != asio::error::operation_aborted) {
        throw std::system_error(error);
    }
    if (!timerError) {
        throw UploadError::timedOut();
    }
    throw CancellationError{};
}

} // namespace

NetworkMachineConnector::NetworkMachineConnector(asio::io_context& context, std::chrono::milliseconds timeout)
    : context_(context), timeout_(timeout)
{ }

TaskHandlePtr NetworkMachineConnector::checkConnection(
    const Machine& machine, std::function<void(std::exception_ptr)> onEnd)
{
    auto task = std::make_shared<StrandTask>(asio::make_strand(context_));
    return StrandTask::spawn(task, check(task->strand(), machine, timeout_), std::move(onEnd));
}

} // namespace quorvel
