#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <future>
#include <thread>

namespace quorvel::testing {

// An io_context run by one thread of the test's own, so that a test can see when every handler
// of the code under test has finished (run() returns once nothing is pending).
class IoThread {
public:
    IoThread()
        : workGuard_(asio::make_work_guard(context_)), drained_(drainedPromise_.get_future()), thread_([this] {
              context_.run();
              drainedPromise_.set_value();
          })
    { }
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;
    ~IoThread()
    {
        workGuard_.reset();
        context_.stop();
    }

    [[nodiscard]] asio::io_context& context() { return context_; }
    [[nodiscard]] std::thread::id id() const { return thread_.get_id(); }

    // True when all outstanding work ends within the time: sockets closed, timers withdrawn.
    [[nodiscard]] bool drains(std::chrono::milliseconds within = std::chrono::milliseconds(2000))
    {
        workGuard_.reset();
        return drained_.wait_for(within) == std::future_status::ready;
    }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> workGuard_;
    std::promise<void> drainedPromise_;
    std::future<void> drained_;
    std::jthread thread_;
};

} // namespace quorvel::testing
