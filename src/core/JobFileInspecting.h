#pragma once

#include "gcode/JobInspection.h"
#include "values/JobFile.h"
#include "values/TaskHandle.h"

#include <exception>
#include <functional>

namespace quorvel {

// Reads a chosen job file for the sheet and the file card: its summary and toolpath sketch, off
// the UI thread. onInspected runs once when the file was read, then onEnd runs once: nullptr, or
// the error that stopped the reading. Cancelling or destroying the handle stops it; no callback
// runs after that.
class JobFileInspecting {
public:
    virtual ~JobFileInspecting() = default;
    [[nodiscard]] virtual TaskHandlePtr inspect(const JobFile& file,
        std::function<void(const JobInspection&)> onInspected, std::function<void(std::exception_ptr)> onEnd)
        = 0;
};

} // namespace quorvel
