#pragma once

#include "app/EngineNetwork.h"
#include "values/TaskHandle.h"

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace quorvel {

// The one way from the engine to the UI thread. run() starts an engine awaitable on a strand of
// the network threads, bound to a cancellation signal of its own, and hands each of its reports
// to the UI thread with one queued call to the bridge's receiver.
//
// The handle it returns is the model's side: cancel() asks the operation to stop (it ends at its
// next wait and its end is still delivered, as a cancelled upload's UploadError::cancelled() is);
// destroying the handle detaches: the operation is stopped the same way and nothing more of it
// reaches the UI thread, not even a call already queued, since that is checked on the UI thread.
//
// Make it on the UI thread; the services and the handles keep it, and the last of them, on the UI
// thread, destroys it. It stops the network threads before its receiver goes, so no report is
// ever queued to an object that is gone, and no handle outlives the threads it posts to.
class EngineBridge : public std::enable_shared_from_this<EngineBridge> {
    struct Delivery;
    struct Operation;

public:
    // What an operation reports through: each call of a relayed function, made on the network
    // thread, runs the function on the UI thread unless the operation was detached by then.
    class Relay {
    public:
        using Strand = asio::strand<asio::io_context::executor_type>;

        // Where the work runs.
        [[nodiscard]] const Strand& executor() const;

        template <typename... Args>
        [[nodiscard]] std::function<void(Args...)> operator()(std::function<void(Args...)> f) const
        {
            return [receiver = receiver_, operation = operation_, f = std::move(f)](
                       Args... args) { deliver(*receiver, operation, [f, args...] { f(args...); }); };
        }

    private:
        friend class EngineBridge;
        Relay(QObject& receiver, std::shared_ptr<Operation> operation)
            : receiver_(&receiver), operation_(std::move(operation))
        { }

        QObject* receiver_;
        std::shared_ptr<Operation> operation_;
    };

    // makeWork is called at once, on the caller's thread, with the relay for the work's reports.
    using MakeWork = std::function<asio::awaitable<void>(const Relay&)>;

    [[nodiscard]] static std::shared_ptr<EngineBridge> make(
        std::unique_ptr<EngineNetwork> network = std::make_unique<EngineNetwork>());
    EngineBridge(const EngineBridge&) = delete;
    EngineBridge& operator=(const EngineBridge&) = delete;
    ~EngineBridge();

    [[nodiscard]] EngineNetwork& network() { return *network_; }

    // onEnd gets nullptr or the error, on the UI thread, once.
    [[nodiscard]] TaskHandlePtr run(const MakeWork& makeWork, std::function<void(std::exception_ptr)> onEnd);

private:
    class Handle;

    explicit EngineBridge(std::unique_ptr<EngineNetwork> network);

    static void deliver(QObject& receiver, const std::shared_ptr<Operation>& operation, std::function<void()> call);

    // First in, last out: reports are queued to it until the threads have stopped.
    QObject receiver_;
    std::unique_ptr<EngineNetwork> network_;
};

} // namespace quorvel
