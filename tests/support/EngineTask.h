#pragma once

#include "base/Caught.h"
#include "base/QuorvelError.h"
#include "values/TaskHandle.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

namespace quorvel::testing {

// How a cancelled engine operation ends: with the engine's CancellationError, or with asio's
// operation_aborted when the cancel met it between two of its waits.
[[nodiscard]] inline bool endedByCancellation(const std::exception_ptr& error)
{
    if (isCancellation(error)) {
        return true;
    }
    const auto systemError = caught<std::system_error>(error);
    return systemError && systemError->code() == asio::error::operation_aborted;
}

// An engine awaitable run as the programs run one: co_spawned on a strand of its own, cancelled
// through the cancellation slot bound to it. onEnd gets the end once, on the strand, whether the
// work completed, failed or was cancelled. Destroying the handle cancels the work and waits for
// its end, so that no callback outlives the test's objects.
class EngineTask final : public TaskHandle {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    [[nodiscard]] static std::unique_ptr<EngineTask> start(
        asio::io_context& context, asio::awaitable<void> work, std::function<void(std::exception_ptr)> onEnd = {})
    {
        return start(asio::make_strand(context), std::move(work), std::move(onEnd));
    }

    [[nodiscard]] static std::unique_ptr<EngineTask> start(
        Strand strand, asio::awaitable<void> work, std::function<void(std::exception_ptr)> onEnd = {})
    {
        auto task = std::unique_ptr<EngineTask>(new EngineTask(strand));
        asio::co_spawn(strand, std::move(work),
            asio::bind_cancellation_slot(task->state_->signal.slot(),
                [state = task->state_, onEnd = std::move(onEnd)](const std::exception_ptr& error) {
                    if (onEnd) {
                        onEnd(error);
                    }
                    const std::scoped_lock guard(state->mutex);
                    state->ended = true;
                    state->error = error;
                    state->changed.notify_all();
                }));
        return task;
    }

    EngineTask(const EngineTask&) = delete;
    EngineTask& operator=(const EngineTask&) = delete;
    ~EngineTask() override
    {
        cancel();
        (void)waitForEnd(std::chrono::seconds(5));
    }

    void cancel() override
    {
        asio::post(strand_, [state = state_] {
// Qt's keyword `emit` would swallow the signal's member of that name.
#pragma push_macro("emit")
#undef emit
            state->signal.emit(asio::cancellation_type::terminal);
#pragma pop_macro("emit")
        });
    }

    [[nodiscard]] bool waitForEnd(std::chrono::milliseconds within = std::chrono::seconds(5))
    {
        std::unique_lock guard(state_->mutex);
        return state_->changed.wait_for(guard, within, [&] { return state_->ended; });
    }

    [[nodiscard]] bool hasEnded() const
    {
        const std::scoped_lock guard(state_->mutex);
        return state_->ended;
    }

    // The end's error: nullptr when the work completed or has not ended yet.
    [[nodiscard]] std::exception_ptr error() const
    {
        const std::scoped_lock guard(state_->mutex);
        return state_->error;
    }

private:
    struct State {
        asio::cancellation_signal signal; // strand only
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        std::exception_ptr error;
    };

    explicit EngineTask(Strand strand) : strand_(std::move(strand)), state_(std::make_shared<State>()) { }

    Strand strand_;
    std::shared_ptr<State> state_;
};

} // namespace quorvel::testing
