#pragma once

#include "base/QuorvelError.h"
#include "transfer/JobFilePool.h"
#include "transfer/PreparationListener.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace quorvel::testing {

// A file pool whose preparation takes until the upload stops it, as a file on a stalled disk would;
// `entered` turns true once the preparation began.
inline std::shared_ptr<JobFilePool> stalledPool(std::shared_ptr<std::atomic<bool>> entered)
{
    return std::make_shared<JobFilePool>(JobFilePool::defaultSettings(),
        [entered](const JobFile&, std::stop_token stop, PreparationListener&) -> PreparedJobFilePtr {
            entered->store(true);
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock guard(mutex);
            stopped.wait(guard, stop, [] { return false; });
            throw CancellationError();
        });
}

} // namespace quorvel::testing
