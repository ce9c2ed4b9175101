/*
 * Collects machines, ends and the ids of the calling threads under one mutex, so that a test can
 * wait for callbacks made on other threads and then look at what came. The functions from
 * onMachine() and onEnd() both go through record(), which wakes the waiting calls; the getters
 * return copies.
 */
#pragma once

#include "values/Machine.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorvel::testing {

// Records the callbacks of service operations, from whichever thread they come.
class CallbackLog {
public:
    // The returned function holds a bare pointer to this log, so the log has to outlive the
    // operation that calls it.
    [[nodiscard]] std::function<void(const Machine&)> onMachine()
    {
        return [this](const Machine& machine) { record([&] { machines_.push_back(machine); }); };
    }
    [[nodiscard]] std::function<void(std::exception_ptr)> onEnd()
    {
        return [this](std::exception_ptr error) { record([&] { ends_.push_back(std::move(error)); }); };
    }

    // Counts all ends since the log was made, so one that came before the call satisfies it at
    // once; false means the time ran out first.
    bool waitForEnds(std::size_t count, std::chrono::milliseconds within = std::chrono::milliseconds(2000))
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, within, [&] { return ends_.size() >= count; });
    }
    bool waitForMachines(std::size_t count, std::chrono::milliseconds within = std::chrono::milliseconds(2000))
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, within, [&] { return machines_.size() >= count; });
    }

    [[nodiscard]] std::vector<std::exception_ptr> ends() const
    {
        const std::scoped_lock guard(mutex_);
        return ends_;
    }
    [[nodiscard]] std::vector<Machine> machines() const
    {
        const std::scoped_lock guard(mutex_);
        return machines_;
    }
    [[nodiscard]] std::set<std::thread::id> threads() const
    {
        const std::scoped_lock guard(mutex_);
        return threads_;
    }

private:
    // change runs with the mutex held and must not call the getters, which lock it too.
    void record(const std::function<void()>& change)
    {
        {
            const std::scoped_lock guard(mutex_);
            change();
            threads_.insert(std::this_thread::get_id());
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Machine> machines_;
    std::vector<std::exception_ptr> ends_;
    std::set<std::thread::id> threads_;
};

} // namespace quorvel::testing
