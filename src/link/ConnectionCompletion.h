#pragma once

#include <exception>
#include <functional>
#include <mutex>

namespace quorvel {

// The one-shot completion that a connectivity check's callbacks race to complete. The first
// resume decides the outcome and later ones do nothing. Safe to call from any thread; the
// continuation runs on the resuming thread, after the lock is released.
class ConnectionCompletion {
public:
    // Receives nullptr on success, else the error.
    using Continuation = std::function<void(std::exception_ptr)>;

    explicit ConnectionCompletion(Continuation continuation);
    ConnectionCompletion(const ConnectionCompletion&) = delete;
    ConnectionCompletion& operator=(const ConnectionCompletion&) = delete;
    // Completes nobody.
    ~ConnectionCompletion() = default;

    void resume();
    void resume(std::exception_ptr error);
    // The awaiting side no longer listens: every later resume reaches nobody.
    void abandon();

private:
    // Empty once used.
    [[nodiscard]] Continuation take();

    std::mutex lock_;
    Continuation continuation_;
};

} // namespace quorvel
