#pragma once

#include <functional>
#include <memory>

namespace quorvel {

// Re-delivers the callbacks of one service operation on the UI thread (the thread of the
// QCoreApplication) and drops every one that arrives there after stop(). Copies share one state.
class UIThreadDelivery {
public:
    // operationToken: held by every wrapped function for as long as the engine keeps it.
    explicit UIThreadDelivery(std::shared_ptr<void> operationToken = {});

    // A function that may be called on any thread; each call queues f with its arguments.
    template <typename... Args> [[nodiscard]] std::function<void(Args...)> wrap(std::function<void(Args...)> f) const
    {
        auto shared = std::make_shared<std::function<void(Args...)>>(std::move(f));
        return [state = state_, token = operationToken_, shared](
                   Args... args) { post(state, [shared, args...] { (*shared)(args...); }); };
    }

    // UI thread only. Callbacks already queued are dropped too.
    void stop();

private:
    struct State {
        bool stopped = false; // touched on the UI thread only
    };

    static void post(const std::shared_ptr<State>& state, std::function<void()> call);

    std::shared_ptr<State> state_;
    std::shared_ptr<void> operationToken_;
};

} // namespace quorvel
