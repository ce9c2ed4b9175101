#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <thread>

namespace quorvel {

// The engine's one network thread: runs an io_context until the object goes away.
class NetworkThread {
public:
    NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;
    // Stops the context and joins the thread; pending operations are abandoned.
    ~NetworkThread();

    [[nodiscard]] asio::io_context& context() { return context_; }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> workGuard_;
    std::jthread thread_;
};

} // namespace quorvel
