#pragma once

#include "base/Caught.h"
#include "base/QuorvelError.h"

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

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

// One engine awaitable co_spawned on a strand of its own, as the programs run it: cancel() is the
// user's cancel (the cancellation slot bound to the co_spawn, terminal), detach() the consumer
// going away (cancelled too, and nothing guarded is delivered after it). Any thread.
class SpawnedOperation {
public:
    explicit SpawnedOperation(asio::io_context& context) : state_(std::make_shared<State>(asio::make_strand(context)))
    { }
    // The operation started at once; the end goes to onEnd unless detached before.
    template <typename Result>
    [[nodiscard]] static std::unique_ptr<SpawnedOperation> spawn(
        asio::io_context& context, asio::awaitable<Result> work, std::function<void(std::exception_ptr)> onEnd = {})
    {
        auto operation = std::make_unique<SpawnedOperation>(context);
        operation->start(
            std::move(work), onEnd ? std::move(onEnd) : [](const std::exception_ptr&) {});
        return operation;
    }

    SpawnedOperation(const SpawnedOperation&) = delete;
    SpawnedOperation& operator=(const SpawnedOperation&) = delete;
    // Detaches and waits for the end, so that the coroutine lets go of what it holds (its file
    // pool among them) before the test's objects and network threads go.
    ~SpawnedOperation()
    {
        detach();
        if (!state_->started.load()) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!state_->finished.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // onEnd gets the end on the strand (nullptr or the error), unless detached before.
    template <typename Result> void start(asio::awaitable<Result> work, std::function<void(std::exception_ptr)> onEnd)
    {
        state_->started.store(true);
        asio::co_spawn(state_->strand, std::move(work),
            asio::bind_cancellation_slot(
                state_->signal.slot(), [state = state_, onEnd = std::move(onEnd)](std::exception_ptr error, auto&&...) {
                    state->ended = true;
                    if (!state->detached.load()) {
                        onEnd(std::move(error));
                    }
                    state->finished.store(true);
                }));
    }

    // `call` as long as the consumer listens.
    template <typename... Args> std::function<void(Args...)> guarded(std::function<void(Args...)> call) const
    {
        return [state = state_, call = std::move(call)](Args... args) {
            if (!state->detached.load()) {
                call(std::forward<Args>(args)...);
            }
        };
    }

// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#pragma push_macro("emit")
#undef emit
    // Nothing to cancel before start().
    void cancel() const
    {
        if (!state_->started.load()) {
            return;
        }
        // asio wants the signal emitted where the coroutine runs.
        asio::post(state_->strand, [state = state_] {
            if (!state->ended) {
                state->signal.emit(asio::cancellation_type::terminal);
            }
        });
    }
#pragma pop_macro("emit")

    void detach() const
    {
        state_->detached.store(true);
        cancel();
    }

private:
    struct State {
        explicit State(asio::strand<asio::io_context::executor_type> strand) : strand(std::move(strand)) { }

        asio::strand<asio::io_context::executor_type> strand;
        // Strand only.
        asio::cancellation_signal signal;
        bool ended = false;
        std::atomic<bool> started = false;
        std::atomic<bool> detached = false;
        // The coroutine and its completion are done.
        std::atomic<bool> finished = false;
    };

    std::shared_ptr<State> state_;
};

} // namespace quorvel::testing
