#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <thread>
#include <vector>

namespace quorvel {

// The engine's network threads: `threads` of them run one io_context until the object goes
// away. Everything on it runs on strands of its own (each connection, upload, check and
// discovery run), so any number of threads may serve them.
class NetworkThread {
public:
    explicit NetworkThread(std::size_t threads = 1);
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;
    // Stops the context and joins the threads; pending operations are abandoned.
    ~NetworkThread();

    [[nodiscard]] asio::io_context& context() { return context_; }

    // How many threads serve `parallelTasks` busy connections: one each, up to half the cores
    // (the machines' side and the file workers want the rest), at least one.
    [[nodiscard]] static std::size_t threadsFor(std::size_t parallelTasks);

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> workGuard_;
    std::vector<std::jthread> threads_;
};

} // namespace quorvel
