#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvel {

// Lets a task's callbacks through to its consumer until the consumer closes the gate. A callback
// holds the gate while it runs, so none starts once close() has returned, and close() waits for
// one running on another thread; close() from inside a callback does not wait for itself.
class CallbackGate {
public:
    CallbackGate() = default;
    CallbackGate(const CallbackGate&) = delete;
    CallbackGate& operator=(const CallbackGate&) = delete;
    ~CallbackGate() = default;

    // Runs `call` unless the gate is closed; true when it ran.
    template <typename Call> bool pass(Call&& call)
    {
        const std::scoped_lock guard(mutex_);
        if (closed_) {
            return false;
        }
        deliveringThread_ = std::this_thread::get_id();
        std::forward<Call>(call)();
        deliveringThread_ = std::thread::id();
        return true;
    }

    // Runs `call` as the last callback: the gate is closed from then on.
    template <typename Call> bool passLast(Call&& call)
    {
        return pass([&] {
            closed_ = true;
            std::forward<Call>(call)();
        });
    }

    // True for the first call. Any thread.
    bool close();

private:
    std::mutex mutex_;
    std::atomic<bool> closed_ = false;
    std::atomic<std::thread::id> deliveringThread_;
};

} // namespace quorvel
