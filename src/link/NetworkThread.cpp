#include "link/NetworkThread.h"

#include <algorithm>

namespace quorvel {

NetworkThread::NetworkThread(std::size_t threads) : workGuard_(asio::make_work_guard(context_))
{
    for (std::size_t index = 0; index < std::max<std::size_t>(threads, 1); ++index) {
        threads_.emplace_back([this] { context_.run(); });
    }
}

std::size_t NetworkThread::threadsFor(std::size_t parallelTasks)
{
    const std::size_t halfTheCores = std::max(1U, std::thread::hardware_concurrency() / 2);
    return std::clamp<std::size_t>(parallelTasks, 1, halfTheCores);
}

NetworkThread::~NetworkThread()
{
    workGuard_.reset();
    context_.stop();
    threads_.clear();
}

} // namespace quorvel
