/*
 * Grows a box point by point; (1,5,0) and then (3,2,0) give low (1,2,0), high (3,5,0) and size
 * (2,3,0).
 */
#include "gcode/Extents.h"

#include <algorithm>

namespace quorvel {

void Extents::include(const Point3& point)
{
    // The first point sets both corners, or the default corners would count as points.
    if (empty) {
        empty = false;
        low = point;
        high = point;
        return;
    }
    low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
    high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
}

void Extents::include(const Extents& other)
{
    // An empty box has no real corners to add.
    if (!other.empty) {
        include(other.low);
        include(other.high);
    }
}

Point3 Extents::size() const
{
    return empty ? Point3{} : Point3{high.x - low.x, high.y - low.y, high.z - low.z};
}

} // namespace quorvel
