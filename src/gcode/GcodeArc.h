#pragma once

#include "gcode/Extents.h"
#include "gcode/Point3.h"

#include <array>
#include <optional>

namespace quorvel {

// The plane an arc turns in: G17 XY (seen from +Z), G18 ZX (seen from +Y), G19 YZ (seen from +X).
enum class GcodePlane { xy, zx, yz };

// One G2/G3 move worked out from its end points and either its centre's offset from the start or
// its radius, in the plane's own coordinates (first, second, normal) so that one set of formulas
// serves all three planes with the same sense of turning.
struct GcodeArc {
    Point3 start;
    Point3 end;
    Point3 centre;
    double radius = 0;
    double startAngle = 0;
    // Signed: positive counter-clockwise as seen looking down the plane's normal.
    double sweep = 0;
    GcodePlane plane = GcodePlane::xy;

    // None when the centre does not fit both end points, or R is too small for the chord (or
    // would make a full circle, which R cannot say).
    [[nodiscard]] static std::optional<GcodeArc> byCentre(
        GcodePlane plane, const Point3& start, const Point3& end, const Point3& centreOffset, bool clockwise);
    [[nodiscard]] static std::optional<GcodeArc> byRadius(
        GcodePlane plane, const Point3& start, const Point3& end, double radius, bool clockwise);

    // The helix's length: the turn and the normal axis's travel together.
    [[nodiscard]] double length() const;
    // The point at a fraction 0..1 of the way along.
    [[nodiscard]] Point3 pointAt(double fraction) const;
    // Every place where the arc crosses one of the plane's axes through its centre: with the end
    // points, its true extremes.
    void crossings(Extents& into) const;
    static constexpr int mostPieces = 72;
    // The ends of straight pieces of at most a few degrees each, from the first piece's end to the
    // arc's end (exactly); returns how many.
    int cut(std::array<Point3, mostPieces>& ends) const;
};

} // namespace quorvel
