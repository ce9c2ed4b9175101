#include "link/ConnectionCompletion.h"

#include <utility>

namespace quorvel {

ConnectionCompletion::ConnectionCompletion(Continuation continuation) : continuation_(std::move(continuation)) { }

void ConnectionCompletion::resume()
{
    resume(nullptr);
}

void ConnectionCompletion::resume(std::exception_ptr error)
{
    if (auto continuation = take()) {
        continuation(std::move(error));
    }
}

void ConnectionCompletion::abandon()
{
    // Destroyed outside the lock: the continuation may own things whose release takes locks.
    [[maybe_unused]] auto dropped = take();
}

ConnectionCompletion::Continuation ConnectionCompletion::take()
{
    const std::scoped_lock guard(lock_);
    return std::exchange(continuation_, nullptr);
}

} // namespace quorvel
