#include "app/EngineBridge.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

namespace quorvel {

struct EngineBridge::Delivery {
    // UI thread only.
    bool detached = false;
};

struct EngineBridge::Operation {
    explicit Operation(asio::strand<asio::io_context::executor_type> strand, std::shared_ptr<void> drainToken)
        : strand(std::move(strand)), drainToken(std::move(drainToken))
    { }

    asio::strand<asio::io_context::executor_type> strand;
    // Strand only.
    asio::cancellation_signal signal;
    // What the calls queued to the UI thread keep: they may be dropped after the threads are
    // gone, which the strand must not outlive.
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    // Held until the work has ended, so that the threads are not stopped under it.
    std::shared_ptr<void> drainToken;
};

const EngineBridge::Relay::Strand& EngineBridge::Relay::executor() const
{
    return operation_->strand;
}

class EngineBridge::Handle final : public TaskHandle {
public:
    Handle(std::shared_ptr<EngineBridge> bridge, std::shared_ptr<Operation> operation)
        : bridge_(std::move(bridge)), operation_(std::move(operation))
    { }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() override
    {
        operation_->delivery->detached = true;
        cancel();
    }

    void cancel() override
    {
        asio::post(operation_->strand, [operation = operation_] {
// Qt's keyword `emit` would swallow the signal's member of that name.
#pragma push_macro("emit")
#undef emit
            operation->signal.emit(asio::cancellation_type::terminal);
#pragma pop_macro("emit")
        });
    }

private:
    std::shared_ptr<EngineBridge> bridge_;
    std::shared_ptr<Operation> operation_;
};

std::shared_ptr<EngineBridge> EngineBridge::make(std::unique_ptr<EngineNetwork> network)
{
    return std::shared_ptr<EngineBridge>(new EngineBridge(std::move(network)));
}

EngineBridge::EngineBridge(std::unique_ptr<EngineNetwork> network) : network_(std::move(network)) { }

EngineBridge::~EngineBridge()
{
    // The threads stop here, before the receiver goes.
    network_.reset();
}

TaskHandlePtr EngineBridge::run(const MakeWork& makeWork, std::function<void(std::exception_ptr)> onEnd)
{
    auto operation
        = std::make_shared<Operation>(asio::make_strand(network_->nextContext()), network_->operationToken());
    asio::awaitable<void> work = makeWork(Relay(receiver_, operation));
    asio::co_spawn(operation->strand, std::move(work),
        asio::bind_cancellation_slot(operation->signal.slot(),
            [receiver = &receiver_, operation, onEnd = std::move(onEnd)](std::exception_ptr error) mutable {
                deliver(*receiver, operation, [onEnd = std::move(onEnd), error] { onEnd(error); });
                operation->drainToken.reset();
            }));
    return std::make_unique<Handle>(shared_from_this(), std::move(operation));
}

void EngineBridge::deliver(QObject& receiver, const std::shared_ptr<Operation>& operation, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        &receiver,
        [delivery = operation->delivery, call = std::move(call)] {
            if (!delivery->detached) {
                call();
            }
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
