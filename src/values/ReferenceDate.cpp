#include "values/ReferenceDate.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceMSecs = 978'307'200'000;

} // namespace

double secondsSinceReferenceDate(const QDateTime& time)
{
    if (!time.isValid()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return double(time.toMSecsSinceEpoch() - referenceMSecs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // About 3,000 years either side of 2001: far beyond any time a file system reports, and small
    // enough that milliseconds survive the trip through a double both ways, so a time that is
    // read and written again reads back the same.
    constexpr double bound = 1.0e11;
    if (!std::isfinite(seconds) || std::fabs(seconds) > bound) {
        return std::nullopt;
    }
    // QDateTime keeps milliseconds: round to the nearest one, so that a written time reads back
    // equal.
    const auto msecs = qint64(std::llround(seconds * 1000.0)) + referenceMSecs;
    QDateTime time = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time;
}

} // namespace quorvel
