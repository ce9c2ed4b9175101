#pragma once

namespace quorvel {

// The length unit of a job file's numbers: G21 millimetres, G20 inches.
enum class GcodeUnits { millimetres, inches };

inline constexpr double millimetresPerInch = 25.4;

} // namespace quorvel
