#include "app/EngineNetwork.h"

#include <condition_variable>
#include <mutex>

namespace quorvel {

struct EngineNetwork::Operations {
    std::mutex mutex;
    std::condition_variable allEnded;
    int running = 0;
};

EngineNetwork::EngineNetwork(std::chrono::milliseconds drainTimeout, std::size_t threads)
    : drainTimeout_(drainTimeout),
      operations_(std::make_shared<Operations>()),
      files_(std::make_shared<JobFilePool>()),
      inspectionPool_(std::make_shared<JobFilePool>(JobFilePool::Settings{1, 0})),
      thread_(threads)
{ }

EngineNetwork::~EngineNetwork()
{
    // Stopping the context at once would abandon suspended coroutines mid-operation, with their
    // connections open.
    {
        std::unique_lock lock(operations_->mutex);
        operations_->allEnded.wait_for(lock, drainTimeout_, [this] { return operations_->running == 0; });
    }
    // Before the threads: an operation that did not wind down may hold the pool, whose work must
    // not complete onto contexts that are going.
    files_->close();
    inspectionPool_->close();
}

std::shared_ptr<void> EngineNetwork::operationToken()
{
    {
        const std::scoped_lock lock(operations_->mutex);
        ++operations_->running;
    }
    // The token refers to the counter, not to this object, so a token that outlives the drain
    // (an operation that never ended) stays harmless.
    return std::shared_ptr<void>(nullptr, [operations = operations_](void*) {
        {
            const std::scoped_lock lock(operations->mutex);
            --operations->running;
        }
        operations->allEnded.notify_all();
    });
}

} // namespace quorvel
