#pragma once

#include "core/MachineConnecting.h"

#include <memory>

namespace quorvel {

// A connector whose callback arrives on the UI thread, over one that calls back on another.
class UIThreadConnector final : public MachineConnecting {
public:
    // keepAlive outlives inner and every handle (the network thread inner runs on).
    UIThreadConnector(std::unique_ptr<MachineConnecting> inner, std::shared_ptr<void> keepAlive);
    ~UIThreadConnector() override;

    [[nodiscard]] TaskHandlePtr checkConnection(
        const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override;

private:
    std::shared_ptr<void> keepAlive_;
    std::unique_ptr<MachineConnecting> inner_;
};

} // namespace quorvel
