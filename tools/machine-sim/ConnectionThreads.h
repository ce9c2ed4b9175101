#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

namespace quorvel::sim {

// The threads that serve the machine's connections, one each. Every thread is asked to stop and
// joined when the object goes away; a thread must end promptly once its stop token is set.
class ConnectionThreads {
public:
    ConnectionThreads() = default;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;
    ~ConnectionThreads();

    // Runs `serve` on a thread of its own; threads that have ended are joined first.
    void start(std::function<void(std::stop_token)> serve);

private:
    struct Thread {
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };

    void joinEnded();

    std::list<Thread> threads_;
};

} // namespace quorvel::sim
