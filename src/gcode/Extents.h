#pragma once

#include "gcode/Point3.h"

namespace quorvel {

// The smallest box around a set of points; empty until the first one.
struct Extents {
    bool empty = true;
    Point3 low;
    Point3 high;

    void include(const Point3& point);
    void include(const Extents& other);
    // high - low on each axis; all 0 while empty.
    [[nodiscard]] Point3 size() const;

    bool operator==(const Extents&) const = default;
};

} // namespace quorvel
