#pragma once

#include "values/Machine.h"
#include "values/TaskHandle.h"

#include <exception>
#include <functional>

namespace quorvel {

// Checks that a machine accepts a TCP connection. onEnd runs once: nullptr when it answered,
// else the error. It does not run after the handle was cancelled or destroyed.
// The engine's implementation calls back on the network thread; the model is given the adapter
// that re-delivers every callback on the UI thread.
class MachineConnecting {
public:
    virtual ~MachineConnecting() = default;
    [[nodiscard]] virtual TaskHandlePtr checkConnection(
        const Machine& machine, std::function<void(std::exception_ptr)> onEnd)
        = 0;
};

} // namespace quorvel
