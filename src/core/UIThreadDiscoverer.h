#pragma once

#include "core/MachineDiscovering.h"

#include "core/EngineLifetime.h"

#include <memory>

namespace quorvel {

// A discoverer whose callbacks arrive on the UI thread, over one that calls back on another.
class UIThreadDiscoverer final : public MachineDiscovering {
public:
    // engine: what inner runs on; it outlives inner and every handle.
    UIThreadDiscoverer(std::unique_ptr<MachineDiscovering> inner, std::shared_ptr<EngineLifetime> engine);
    ~UIThreadDiscoverer() override;

    [[nodiscard]] TaskHandlePtr discover(std::chrono::milliseconds duration,
        std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd) override;

private:
    std::shared_ptr<EngineLifetime> engine_;
    std::unique_ptr<MachineDiscovering> inner_;
};

} // namespace quorvel
