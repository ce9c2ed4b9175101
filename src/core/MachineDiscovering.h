#pragma once

#include "core/TaskHandle.h"
#include "discovery/Machine.h"

#include <chrono>
#include <exception>
#include <functional>

namespace quorvel {

// Finds machines on the network. Callbacks run on the UI thread; onEnd(nullptr) is a normal end
// after the duration, onEnd(error) a failure. Neither runs after the handle was cancelled.
class MachineDiscovering {
public:
    virtual ~MachineDiscovering() = default;
    [[nodiscard]] virtual TaskHandlePtr discover(std::chrono::milliseconds duration,
                                                 std::function<void(const Machine&)> onMachine,
                                                 std::function<void(std::exception_ptr)> onEnd) = 0;
};

} // namespace quorvel
