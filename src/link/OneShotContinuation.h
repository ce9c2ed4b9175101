#pragma once

#include "base/QuorvelError.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// A lock-guarded one-shot completion: whoever resumes it first delivers the outcome to the one
// waiting caller, every later resume does nothing. Safe from any thread. The completion runs
// after the lock is released. Destroying it completes nobody.
template <typename Result> class OneShotContinuation {
public:
    // What a void one-shot delivers on success.
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    // Receives either an error, or nullptr and the value.
    using Completion = std::function<void(std::exception_ptr, Value)>;

    explicit OneShotContinuation(Completion completion) : continuation_(std::move(completion)) { }
    OneShotContinuation(const OneShotContinuation&) = delete;
    OneShotContinuation& operator=(const OneShotContinuation&) = delete;
    ~OneShotContinuation() = default;

    // Each returns true when this call completed the caller.
    bool resume(Value value) { return complete(nullptr, std::move(value)); }
    bool resume() requires std::is_void_v<Result> { return complete(nullptr, Value{}); }
    bool resume(std::exception_ptr error) { return complete(std::move(error), Value{}); }

private:
    bool complete(std::exception_ptr error, Value value)
    {
        std::optional<Completion> taken;
        {
            const std::scoped_lock guard(lock_);
            taken.swap(continuation_);
        }
        if (!taken) {
            return false;
        }
        (*taken)(std::move(error), std::move(value));
        return true;
    }

    std::mutex lock_;
    std::optional<Completion> continuation_;
};

template <typename Result> using OneShotPtr = std::shared_ptr<OneShotContinuation<Result>>;

// Suspends the calling coroutine on a fresh one-shot. `arm` receives the one-shot and hands it
// to whoever will resume it; the coroutine continues on its own executor with the outcome.
// When the coroutine's task is cancelled meanwhile, `onCancel` receives the one-shot (on the
// coroutine's executor, where asio emits cancellation) and decides how the wait ends.
// The one-shot is owned by its resumers only: if all of them drop it, the coroutine is
// destroyed without resuming, as with any abandoned asio operation.
//
// A resumer that already runs on the coroutine's executor (its strand) resumes it inline: the
// coroutine runs inside resume() until it next suspends, so a resumer finishes its own
// bookkeeping before it resumes. Any other resumer hands the coroutine to its executor, and so
// does every resume while `arm` runs (asio never completes an operation inside its initiation)
// or once cancellation has arrived (the coroutine's next operation would replace the
// cancellation handler while that handler still runs).
template <typename Result, typename Arm, typename OnCancel>
asio::awaitable<Result> suspendOnOneShot(Arm arm, OnCancel onCancel)
{
    using OneShot = OneShotContinuation<Result>;
    using Value = typename OneShot::Value;
    auto initiation = [arm = std::move(arm), onCancel = std::move(onCancel)](auto handler) mutable {
        using Handler = decltype(handler);
        struct Suspended {
            explicit Suspended(Handler suspended) : handler(std::move(suspended)) { }
            Handler handler;
            std::atomic<bool> armed = false;
            std::atomic<bool> cancelled = false;
        };
        auto slot = asio::get_associated_cancellation_slot(handler);
        const asio::any_io_executor work = asio::prefer(
            asio::any_io_executor(asio::get_associated_executor(handler)), asio::execution::outstanding_work.tracked);
        auto suspended = std::make_shared<Suspended>(std::move(handler));
        auto oneShot = std::make_shared<OneShot>([suspended, work](std::exception_ptr error, Value value) {
            const bool mayRunInline = suspended->armed.load() && !suspended->cancelled.load();
            auto resumeCaller = [suspended, error = std::move(error), value = std::move(value)]() mutable {
                std::move(suspended->handler)(std::move(error), std::move(value));
            };
            if (mayRunInline) {
                asio::dispatch(work, std::move(resumeCaller));
            } else {
                asio::post(work, std::move(resumeCaller));
            }
        });
        if (slot.is_connected()) {
            slot.assign([weak = std::weak_ptr<OneShot>(oneShot), weakSuspended = std::weak_ptr<Suspended>(suspended),
                            onCancel](asio::cancellation_type) mutable {
                if (auto waiting = weakSuspended.lock()) {
                    waiting->cancelled = true;
                }
                if (auto pending = weak.lock()) {
                    onCancel(pending);
                }
            });
        }
        arm(std::move(oneShot));
        suspended->armed = true;
    };
    if constexpr (std::is_void_v<Result>) {
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Value)>(
            std::move(initiation), asio::use_awaitable);
    } else {
        Value value = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Value)>(
            std::move(initiation), asio::use_awaitable);
        co_return value;
    }
}

} // namespace quorvel
