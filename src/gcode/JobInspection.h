#pragma once

#include "gcode/JobSummary.h"
#include "gcode/ToolpathSketch.h"

#include <optional>

namespace quorvel {

// Why bytes are not G-code: the mark found in the first GcodeReader::sniffLength bytes.
enum class NotGcodeReason { nulByte, noMachineWord };

// A job file as read for the person about to send it: its summary (none when the bytes are not
// G-code, and then why) and its toolpath's sketch.
struct JobInspection {
    std::optional<JobSummary> summary;
    NotGcodeReason notGcodeReason = NotGcodeReason::noMachineWord;
    ToolpathSketch sketch;

    [[nodiscard]] bool isGcode() const { return summary.has_value(); }

    bool operator==(const JobInspection&) const = default;
};

} // namespace quorvel
