#pragma once

#include "core/MachineConnecting.h"

#include "core/EngineLifetime.h"

#include <memory>

namespace quorvel {

// A connector whose callback arrives on the UI thread, over one that calls back on another.
class UIThreadConnector final : public MachineConnecting {
public:
    // engine: what inner runs on; it outlives inner and every handle.
    UIThreadConnector(std::unique_ptr<MachineConnecting> inner, std::shared_ptr<EngineLifetime> engine);
    ~UIThreadConnector() override;

    [[nodiscard]] TaskHandlePtr checkConnection(
        const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override;

private:
    std::shared_ptr<EngineLifetime> engine_;
    std::unique_ptr<MachineConnecting> inner_;
};

} // namespace quorvel
