#pragma once

#include "link/CallbackGate.h"
#include "values/TaskHandle.h"

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <exception>
#include <functional>
#include <memory>

namespace quorvel {

// One engine operation as a coroutine on its own strand: the strand, the signal that cancels the
// coroutine and the gate its callbacks pass to reach the consumer. The handle that spawn() returns
// is the consumer's side: cancelling or destroying it closes the gate (no callback starts after
// cancel() has returned; one running on the network thread finishes first) and then cancels the
// coroutine on its strand, so its pending waits end with operation_aborted.
//
//   auto task = std::make_shared<StrandTask>(asio::make_strand(context));
//   TaskHandlePtr handle = StrandTask::spawn(task, work(task), onEnd);   // work calls task->deliver(...)
class StrandTask final : public std::enable_shared_from_this<StrandTask> {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    explicit StrandTask(Strand strand);
    StrandTask(const StrandTask&) = delete;
    StrandTask& operator=(const StrandTask&) = delete;
    ~StrandTask();

    // Starts `work` on the task's strand, bound to the task's cancellation signal. When it ends,
    // `onEnd` receives nullptr or the error through the gate, as the last callback.
    [[nodiscard]] static TaskHandlePtr spawn(const std::shared_ptr<StrandTask>& task, asio::awaitable<void> work,
        std::function<void(std::exception_ptr)> onEnd);

    [[nodiscard]] const Strand& strand() const { return strand_; }

    // Runs `call` (a callback of the consumer) unless the consumer has cancelled; true when it ran.
    template <typename Call> bool deliver(Call&& call) { return gate_.pass(std::forward<Call>(call)); }

    // The consumer went away: closes the gate, then cancels the coroutine. Any thread, any time.
    void cancel();
    // Cancels the coroutine but keeps the gate open, so the task still reports how it ended.
    // Any thread, any time; nothing happens once the coroutine has ended.
    void interrupt();

private:
    class Handle;

    void emitCancellation();

    Strand strand_;
    CallbackGate gate_;
    // Strand only.
    asio::cancellation_signal signal_;
    bool ended_ = false;
};

} // namespace quorvel
