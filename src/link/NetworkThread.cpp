/*
 * Runs one io_context per thread, kept running by a work guard while idle, and hands the contexts
 * out round robin through an atomic counter.
 */
#include "link/NetworkThread.h"

#include <algorithm>

namespace quorvel {

NetworkThread::NetworkThread(std::size_t threads)
{
    for (std::size_t index = 0; index < std::max<std::size_t>(threads, 1); ++index) {
        contexts_.push_back(std::make_unique<asio::io_context>());
        workGuards_.push_back(asio::make_work_guard(*contexts_.back()));
    }
    for (const std::unique_ptr<asio::io_context>& context : contexts_) {
        threads_.emplace_back([&context = *context] { context.run(); });
    }
}

asio::io_context& NetworkThread::nextContext()
{
    return *contexts_[next_.fetch_add(1) % contexts_.size()];
}

std::size_t NetworkThread::threadsFor(std::size_t parallelTasks)
{
    // hardware_concurrency() may return 0, and one core halves to 0, so the floor of 1 keeps
    // clamp's bounds ordered. With 8 cores, 6 tasks get 4 threads.
    const std::size_t halfTheCores = std::max(1U, std::thread::hardware_concurrency() / 2);
    return std::clamp<std::size_t>(parallelTasks, 1, halfTheCores);
}

NetworkThread::~NetworkThread()
{
    workGuards_.clear();
    for (const std::unique_ptr<asio::io_context>& context : contexts_) {
        context->stop();
    }
    // Destroying a jthread joins it, so the contexts must be stopped first.
    threads_.clear();
}

} // namespace quorvel
