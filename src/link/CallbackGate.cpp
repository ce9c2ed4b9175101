#include "link/CallbackGate.h"

namespace quorvel {

bool CallbackGate::close()
{
    const bool first = !closed_.exchange(true);
    if (deliveringThread_.load() != std::this_thread::get_id()) {
        // Waits for a callback running on another thread.
        const std::scoped_lock waitForRunningCallback(mutex_);
    }
    return first;
}

} // namespace quorvel
