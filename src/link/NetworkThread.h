#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace quorvel {

// The engine's network threads: each runs an io_context of its own until the object goes away.
// A task stays on the context it was started on, so its handlers never wait for another thread
// nor wake one; tasks that run side by side (uploads to several machines) are spread over the
// contexts with nextContext().
class NetworkThread {
public:
    explicit NetworkThread(std::size_t threads = 1);
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;
    // Stops the contexts and joins the threads; pending operations are abandoned.
    ~NetworkThread();

    // The first thread's context.
    [[nodiscard]] asio::io_context& context() { return *contexts_.front(); }
    // The contexts in turn, for a new task. Any thread.
    [[nodiscard]] asio::io_context& nextContext();

    // How many threads serve `parallelTasks` busy connections: one each, up to half the cores
    // (the machines' side and the file workers want the rest), at least one.
    [[nodiscard]] static std::size_t threadsFor(std::size_t parallelTasks);

private:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    std::vector<std::unique_ptr<asio::io_context>> contexts_;
    std::vector<WorkGuard> workGuards_;
    std::vector<std::jthread> threads_;
    std::atomic<std::size_t> next_ = 0;
};

} // namespace quorvel
