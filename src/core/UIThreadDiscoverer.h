#pragma once

#include "core/MachineDiscovering.h"

#include <memory>

namespace quorvel {

// A discoverer whose callbacks arrive on the UI thread, over one that calls back on another.
class UIThreadDiscoverer final : public MachineDiscovering {
public:
    // keepAlive outlives inner and every handle (the network thread inner runs on).
    UIThreadDiscoverer(std::unique_ptr<MachineDiscovering> inner, std::shared_ptr<void> keepAlive);
    ~UIThreadDiscoverer() override;

    [[nodiscard]] TaskHandlePtr discover(std::chrono::milliseconds duration,
        std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd) override;

private:
    std::shared_ptr<void> keepAlive_;
    std::unique_ptr<MachineDiscovering> inner_;
};

} // namespace quorvel
