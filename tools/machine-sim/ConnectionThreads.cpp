/*
 * Keeps a list entry per connection thread, and lets each start clear out the entries whose thread
 * has set its ended flag.
 */
#include "ConnectionThreads.h"

namespace quorvel::sim {

ConnectionThreads::~ConnectionThreads()
{
    // All of them stop at once, rather than one after the other's join.
    for (Thread& thread : threads_) {
        thread.thread.request_stop();
    }
    // Destroying a jthread joins it, so this waits until the last serve has returned.
    threads_.clear();
}

void ConnectionThreads::start(std::function<void(std::stop_token)> serve)
{
    joinEnded();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([serve = std::move(serve), ended](std::stop_token stop) {
        serve(std::move(stop));
        ended->store(true, std::memory_order_release);
    });
    threads_.push_back(Thread{std::move(ended), std::move(thread)});
}

void ConnectionThreads::joinEnded()
{
    // Removing an entry joins its thread, which has only to return once the flag is set.
    threads_.remove_if([](const Thread& thread) { return thread.ended->load(std::memory_order_acquire); });
}

} // namespace quorvel::sim
