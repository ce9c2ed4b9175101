/*
 * Forwards a connection check to the inner connector with onEnd wrapped for the UI thread, and
 * returns a handle built from the engine, the delivery and the inner handle.
 */
#include "core/UIThreadConnector.h"

#include "core/UIThreadTaskHandle.h"

namespace quorvel {

// Members are destroyed in reverse order of declaration, so inner_ goes before this reference to
// the engine it runs on.
UIThreadConnector::UIThreadConnector(std::unique_ptr<MachineConnecting> inner, std::shared_ptr<EngineLifetime> engine)
    : engine_(std::move(engine)), inner_(std::move(inner))
{ }

UIThreadConnector::~UIThreadConnector() = default;

TaskHandlePtr UIThreadConnector::checkConnection(const Machine& machine, std::function<void(std::exception_ptr)> onEnd)
{
    UIThreadDelivery delivery(engine_->operationToken());
    TaskHandlePtr inner = inner_->checkConnection(machine, delivery.wrap<std::exception_ptr>(std::move(onEnd)));
    return std::make_unique<UIThreadTaskHandle>(engine_, delivery, std::move(inner));
}

} // namespace quorvel
