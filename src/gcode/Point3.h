#pragma once

namespace quorvel {

// A position of the tool in the job file's units.
struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;

    bool operator==(const Point3&) const = default;
};

} // namespace quorvel
