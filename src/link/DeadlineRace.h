#pragma once

#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace quorvel {

// Races a deferred asynchronous operation against `deadline`: the awaitable completes once either
// side has, with the order in which the two completed and the results of both (the loser is
// cancelled and reports how far it got). So an operation that completes at the very deadline
// keeps its result; asio's operator|| would drop the loser's. The task's cancellation reaches both.
//
//   auto [order, connectError, timerError] = co_await raceWithDeadline(socket.async_connect(endpoint, deferred),
//   timer);
template <typename Operation> auto raceWithDeadline(Operation operation, asio::steady_timer& deadline)
{
    return asio::experimental::make_parallel_group(
        std::move(operation), deadline.async_wait(asio::experimental::deferred))
        .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
}

} // namespace quorvel
