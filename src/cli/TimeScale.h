#pragma once

#include "cli/CliTimings.h"
#include "transfer/UploadTimings.h"

#include <chrono>

namespace quorvel {

// One factor applied to every time-out and pause of the engine. Built only into the test
// executable quorvel-cli-test: the end-to-end tests set QUORVEL_TIME_SCALE (e.g. 0.01) so that a
// 9-second silence takes 90 ms. The installed quorvel-cli has no such hook.
class TimeScale {
public:
    explicit TimeScale(double factor = 1.0) : factor_(factor) { }

    // QUORVEL_TIME_SCALE when it holds a number above 0, else 1.
    [[nodiscard]] static TimeScale fromEnvironment();

    [[nodiscard]] double factor() const { return factor_; }
    [[nodiscard]] UploadTimings scaled(const UploadTimings& timings) const;
    [[nodiscard]] std::chrono::milliseconds scaled(std::chrono::milliseconds duration) const;
    [[nodiscard]] CliTimings scaled(const CliTimings& timings) const;

private:
    template <typename Duration> [[nodiscard]] Duration apply(Duration duration) const;

    double factor_;
};

} // namespace quorvel
