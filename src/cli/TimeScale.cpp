/*
 * Multiplies durations by one factor, taken from the environment or given. Each overload returns a
 * scaled copy and leaves its argument alone, and all of them come down to the same rounding.
 */
#include "cli/TimeScale.h"

#include <QString>
#include <QtGlobal>

#include <cmath>

namespace quorvel {

TimeScale TimeScale::fromEnvironment()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QUORVEL_TIME_SCALE").toDouble(&ok);
    // An unset or unreadable variable, zero, a negative number, infinity and NaN all fall back to
    // 1.
    return TimeScale(ok && std::isfinite(factor) && factor > 0 ? factor : 1.0);
}

template <typename Duration> Duration TimeScale::apply(Duration duration) const
{
    // Rounded to the nearest whole tick: 9000 ms at 0.01 become 90, but 40 ms become 0.
    return Duration(static_cast<typename Duration::rep>(std::llround(static_cast<double>(duration.count()) * factor_)));
}

UploadTimings TimeScale::scaled(const UploadTimings& timings) const
{
    UploadTimings result = timings;
    // The pointers lead into the copy; a field not listed here keeps its value unscaled.
    for (UploadTimings::Duration* duration : {&result.connectTimeout, &result.capabilityDeadline,
             &result.capabilityPacketWait, &result.commandPause, &result.packetWait, &result.verifyWaitPerMiB,
             &result.cancelSendWait, &result.progressSpacing, &result.leastElapsed}) {
        *duration = apply(*duration);
    }
    return result;
}

std::chrono::milliseconds TimeScale::scaled(std::chrono::milliseconds duration) const
{
    return apply(duration);
}

CliTimings TimeScale::scaled(const CliTimings& timings) const
{
    return CliTimings{.upload = scaled(timings.upload),
        .check = scaled(timings.check),
        .watch = {.settleTime = scaled(timings.watch.settleTime),
            .rescanInterval = scaled(timings.watch.rescanInterval),
            .retryInterval = scaled(timings.watch.retryInterval),
            .retryLimit = scaled(timings.watch.retryLimit)}};
}

} // namespace quorvel
