#pragma once

#include "gcode/JobSummary.h"
#include "gcode/ToolpathSketch.h"

#include <optional>

namespace quorvel {

// A job file as read for the person about to send it: its summary (none when the bytes are not
// G-code) and its toolpath's sketch.
struct JobInspection {
    std::optional<JobSummary> summary;
    ToolpathSketch sketch;

    [[nodiscard]] bool isGcode() const { return summary.has_value(); }

    bool operator==(const JobInspection&) const = default;
};

} // namespace quorvel
