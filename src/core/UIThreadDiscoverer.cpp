/*
 * Forwards a search to the inner discoverer with both callbacks wrapped for the UI thread. They
 * share one delivery, and the returned handle receives that same delivery along with the engine
 * and the inner handle.
 */
#include "core/UIThreadDiscoverer.h"

#include "core/UIThreadTaskHandle.h"

namespace quorvel {

// inner_ is declared after engine_ and so is destroyed first, while the engine is still held.
UIThreadDiscoverer::UIThreadDiscoverer(
    std::unique_ptr<MachineDiscovering> inner, std::shared_ptr<EngineLifetime> engine)
    : engine_(std::move(engine)), inner_(std::move(inner))
{ }

UIThreadDiscoverer::~UIThreadDiscoverer() = default;

TaskHandlePtr UIThreadDiscoverer::discover(std::chrono::milliseconds duration,
    std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd)
{
    UIThreadDelivery delivery(engine_->operationToken());
    TaskHandlePtr inner = inner_->discover(duration, delivery.wrap<const Machine&>(std::move(onMachine)),
        delivery.wrap<std::exception_ptr>(std::move(onEnd)));
    return std::make_unique<UIThreadTaskHandle>(engine_, delivery, std::move(inner));
}

} // namespace quorvel
