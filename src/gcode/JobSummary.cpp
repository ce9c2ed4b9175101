/*
 * Adds rapid time to cutting time, in seconds; in an inch file 5000 mm/min becomes about 196.85
 * in/min.
 */
#include "gcode/JobSummary.h"

namespace quorvel {

double JobSummary::estimatedSeconds(double rapidMillimetresPerMinute) const
{
    const double rapidRate
        = units == GcodeUnits::inches ? rapidMillimetresPerMinute / millimetresPerInch : rapidMillimetresPerMinute;
    // A rate of 0 counts no rapid time.
    const double rapidMinutes = rapidRate > 0 ? rapidLength / rapidRate : 0;
    return (cuttingMinutes + rapidMinutes) * 60;
}

} // namespace quorvel
