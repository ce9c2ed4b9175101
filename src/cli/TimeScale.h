#pragma once

#include "transfer/UploadTimings.h"

#include <chrono>

namespace quorvel {

// One factor applied to every time-out and pause of the engine. 1 in the product; the end-to-end
// tests set QUORVEL_TIME_SCALE (e.g. 0.01) so that a 9-second silence takes 90 ms.
class TimeScale {
public:
    explicit TimeScale(double factor = 1.0) : factor_(factor) { }

    // QUORVEL_TIME_SCALE when it holds a number above 0, else 1.
    [[nodiscard]] static TimeScale fromEnvironment();

    [[nodiscard]] double factor() const { return factor_; }
    [[nodiscard]] UploadTimings scaled(const UploadTimings& timings) const;
    [[nodiscard]] std::chrono::milliseconds scaled(std::chrono::milliseconds duration) const;

private:
    template <typename Duration> [[nodiscard]] Duration apply(Duration duration) const;

    double factor_;
};

} // namespace quorvel
