// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "link/StrandTask.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

namespace quorvel {

// Holds a share of the task, so the strand, signal and gate still exist when the destructor makes
// its own cancel() call. An explicit cancel() followed by destruction therefore reaches
// StrandTask::cancel() twice.
class StrandTask::Handle final : public TaskHandle {
public:
    explicit Handle(std::shared_ptr<StrandTask> task) : task_(std::move(task)) { }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() override { task_->cancel(); }

    void cancel() override { task_->cancel(); }

private:
    std::shared_ptr<StrandTask> task_;
};

StrandTask::StrandTask(Strand strand) : strand_(std::move(strand)) { }

StrandTask::~StrandTask() = default;

TaskHandlePtr StrandTask::spawn(
    const std::shared_ptr<StrandTask>& task, asio::awaitable<void> work, std::function<void(std::exception_ptr)> onEnd)
{
    // The completion handler captures `task`, which keeps the signal behind the bound slot alive
    // until the coroutine has ended, even if the handle is gone by then.
    asio::co_spawn(task->strand_, std::move(work),
        asio::bind_cancellation_slot(
            task->signal_.slot(), [task, onEnd = std::move(onEnd)](const std::exception_ptr& error) mutable {
                // Set before the last callback, so an emission still queued on the strand finds it
                // true and leaves the signal alone.
                task->ended_ = true;
                task->gate_.passLast([&] {
                    if (onEnd) {
                        onEnd(error);
                    }
                });
                // Released here, on the network thread, whatever it captured.
                onEnd = nullptr;
            }));
    return std::make_unique<Handle>(task);
}

void StrandTask::cancel()
{
    // The gate closes before anything is posted, and only a close() that returns true leads to an
    // emission.
    if (gate_.close()) {
        emitCancellation();
    }
}

void StrandTask::interrupt()
{
    emitCancellation();
}

void StrandTask::emitCancellation()
{
    // asio wants the signal emitted where the coroutine runs.
    asio::post(strand_, [self = shared_from_this()] {
        if (!self->ended_) {
            self->signal_.emit(asio::cancellation_type::all);
        }
    });
}

} // namespace quorvel
