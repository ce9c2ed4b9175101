#pragma once

#include "values/Machine.h"
#include "values/TaskHandle.h"

#include <chrono>
#include <exception>
#include <functional>

namespace quorvel {

// Finds machines on the network. onEnd(nullptr) is a normal end after the duration, onEnd(error) a
// failure. Neither callback runs after the handle was cancelled or destroyed.
// The engine's implementation calls back on the network thread; the model is given the adapter
// that re-delivers every callback on the UI thread.
class MachineDiscovering {
public:
    virtual ~MachineDiscovering() = default;
    [[nodiscard]] virtual TaskHandlePtr discover(std::chrono::milliseconds duration,
        std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd)
        = 0;
};

} // namespace quorvel
