/*
 * Builds arcs from a centre offset or a radius and then measures, samples and cuts them. Both
 * builders map the points into plane coordinates and end in around(), which checks the radii and
 * works out start angle and signed sweep. The later methods rely on those values: a negative sweep
 * is clockwise, and movement along the plane's normal is spread evenly over it, which makes a
 * helix.
 */
#include "gcode/GcodeArc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// How far the two radii of a centre form may differ, and how far R may fall short of half the
// chord, before the arc is taken as a mistake: loose enough for the rounding of CAM posts.
constexpr double relativeTolerance = 0.001;
constexpr double absoluteTolerance = 0.002;
constexpr double degreesPerPiece = 5;

struct PlanePoint {
    double first = 0;
    double second = 0;
    double normal = 0;
};

// The axes are swapped in cyclic order (z, x, y for zx), which keeps the system right-handed, so
// counter-clockwise means the same in each plane. fromPlane() is the exact inverse and has to
// change along with it.
PlanePoint toPlane(GcodePlane plane, const Point3& point)
{
    switch (plane) {
    case GcodePlane::xy:
        return {point.x, point.y, point.z};
    case GcodePlane::zx:
        return {point.z, point.x, point.y};
    case GcodePlane::yz:
        return {point.y, point.z, point.x};
    }
    return {};
}

Point3 fromPlane(GcodePlane plane, const PlanePoint& point)
{
    switch (plane) {
    case GcodePlane::xy:
        return {point.first, point.second, point.normal};
    case GcodePlane::zx:
        return {point.second, point.normal, point.first};
    case GcodePlane::yz:
        return {point.normal, point.first, point.second};
    }
    return {};
}

// A radius of 10 allows 0.012; the fixed part keeps very small arcs from being refused over
// rounding.
double tolerance(double radius)
{
    return relativeTolerance * radius + absoluteTolerance;
}

// The angle from `from` to `to` the given way round, in [0, 2π).
double turn(double from, double to, bool clockwise)
{
    // fmod keeps the sign of its first argument, hence the correction. From 350° to 10°
    // counter-clockwise gives -340°, so 20°; clockwise gives 340°.
    double angle = std::fmod(clockwise ? from - to : to - from, twoPi);
    if (angle < 0) {
        angle += twoPi;
    }
    return angle;
}

std::optional<GcodeArc> around(
    GcodePlane plane, const PlanePoint& start, const PlanePoint& end, const PlanePoint& centre, bool clockwise)
{
    const double startRadius = std::hypot(start.first - centre.first, start.second - centre.second);
    const double endRadius = std::hypot(end.first - centre.first, end.second - centre.second);
    // Written as !(… > 0) so that NaN is refused along with a zero radius.
    if (!(startRadius > 0) || !std::isfinite(startRadius) || !std::isfinite(endRadius)
        || std::abs(startRadius - endRadius) > tolerance(startRadius)) {
        return std::nullopt;
    }
    const double startAngle = std::atan2(start.second - centre.second, start.first - centre.first);
    const double endAngle = std::atan2(end.second - centre.second, end.first - centre.first);
    // Only the plane coordinates count: equal ones mean a full turn, even when the normal differs,
    // as in one turn of a helix.
    const bool closed = start.first == end.first && start.second == end.second;
    double sweep = closed ? twoPi : turn(startAngle, endAngle, clockwise);
    // Different points can still lie in the same direction from the centre, their distances
    // differing within the tolerance; this is a full turn as well.
    if (sweep == 0) {
        sweep = twoPi;
    }
    GcodeArc arc;
    arc.plane = plane;
    arc.start = fromPlane(plane, start);
    arc.end = fromPlane(plane, end);
    arc.centre = fromPlane(plane, {centre.first, centre.second, start.normal});
    arc.radius = startRadius;
    arc.startAngle = startAngle;
    arc.sweep = clockwise ? -sweep : sweep;
    return arc;
}

} // namespace

// The offset counts from the start, and its part along the normal is ignored. Start (10,0), offset
// (-10,0) and end (0,10) put the centre at (0,0): a sweep of 90° counter-clockwise, or -270°
// clockwise.
std::optional<GcodeArc> GcodeArc::byCentre(
    GcodePlane plane, const Point3& start, const Point3& end, const Point3& centreOffset, bool clockwise)
{
    const PlanePoint from = toPlane(plane, start);
    const PlanePoint offset = toPlane(plane, centreOffset);
    return around(plane, from, toPlane(plane, end),
        {from.first + offset.first, from.second + offset.second, from.normal}, clockwise);
}

std::optional<GcodeArc> GcodeArc::byRadius(
    GcodePlane plane, const Point3& start, const Point3& end, double radius, bool clockwise)
{
    const PlanePoint from = toPlane(plane, start);
    const PlanePoint to = toPlane(plane, end);
    const double chordFirst = to.first - from.first;
    const double chordSecond = to.second - from.second;
    const double chord = std::hypot(chordFirst, chordSecond);
    const double size = std::abs(radius);
    // Equal start and end are refused because a chord of length 0 gives no direction for the
    // centre. With R 10, a chord of 20.02 passes (10.01 - 0.012 is below 10) and one of 20.04 does
    // not.
    if (!(chord > 0) || !std::isfinite(chord) || !std::isfinite(size) || size < chord / 2 - tolerance(size)) {
        return std::nullopt;
    }
    // The distance from the middle of the chord to the centre. A chord slightly too long for R
    // would make the root negative; 0 puts the centre on the chord instead.
    const double rise = std::sqrt(std::max(0.0, size * size - chord * chord / 4));
    // The centre lies left of the chord for a short counter-clockwise arc; the long way round
    // (R < 0) and clockwise each move it to the other side.
    const double side = (clockwise ? -1.0 : 1.0) * (radius < 0 ? -1.0 : 1.0);
    // From (10,0) to (0,10) counter-clockwise with R 10, rise is 7.07 and the centre (0,0), a
    // sweep of 90°. With R -10 it is (10,10), a sweep of 270°.
    const PlanePoint centre{(from.first + to.first) / 2 - side * rise * chordSecond / chord,
        (from.second + to.second) / 2 + side * rise * chordFirst / chord, from.normal};
    // The centre was placed on both radii, so only rounding can part them: compare against the
    // radius it was built from.
    auto arc = around(plane, from, to, centre, clockwise);
    if (arc) {
        arc->radius = size;
    }
    return arc;
}

double GcodeArc::length() const
{
    // Unrolled, a helix is the slanted side of a right triangle: the arc in the plane and the rise
    // along the normal are its legs. The sign of sweep drops out.
    const double helix = toPlane(plane, end).normal - toPlane(plane, start).normal;
    return std::hypot(radius * sweep, helix);
}

Point3 GcodeArc::pointAt(double fraction) const
{
    // Returns the stored end rather than a computed one, which could miss it by rounding or by the
    // tolerated difference in radius.
    if (fraction >= 1) {
        return end;
    }
    const PlanePoint centreInPlane = toPlane(plane, centre);
    const double angle = startAngle + sweep * fraction;
    const double startNormal = toPlane(plane, start).normal;
    const double endNormal = toPlane(plane, end).normal;
    return fromPlane(plane,
        {centreInPlane.first + radius * std::cos(angle), centreInPlane.second + radius * std::sin(angle),
            startNormal + (endNormal - startNormal) * fraction});
}

// An arc reaches its outermost coordinates at its ends or where it crosses an axis direction seen
// from the centre. Only the crossings strictly between the ends are added, so the caller has to
// include start and end itself.
void GcodeArc::crossings(Extents& into) const
{
    const double span = std::abs(sweep);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double axisAngle = quarter * std::numbers::pi / 2;
        const double along = turn(startAngle, axisAngle, sweep < 0);
        // Both values are positive distances in the direction of travel, so their quotient fits
        // pointAt() either way round. An arc from 45° to 135° meets only 90°, at fraction 0.5.
        if (along > 0 && along < span) {
            into.include(pointAt(along / span));
        }
    }
}

int GcodeArc::cut(std::array<Point3, mostPieces>& ends) const
{
    const double degrees = std::abs(sweep) * 180 / std::numbers::pi;
    // A sweep of 92° gives 18.4, so 19 pieces of about 4.84°. The lower bound keeps the division
    // and the last index valid; at the upper one the pieces grow wider than 5° instead of
    // overrunning the array.
    const int pieces = std::clamp(static_cast<int>(std::ceil(degrees / degreesPerPiece)), 1, mostPieces);
    // Each piece turns the radius by the same step: one rotation instead of a sine and cosine per
    // point.
    const double step = sweep / pieces;
    const double cosine = std::cos(step);
    const double sine = std::sin(step);
    const PlanePoint middle = toPlane(plane, centre);
    const double startNormal = toPlane(plane, start).normal;
    const double rise = (toPlane(plane, end).normal - startNormal) / pieces;
    double first = radius * std::cos(startAngle);
    double second = radius * std::sin(startAngle);
    for (int piece = 0; piece + 1 < pieces; ++piece) {
        // Kept aside because the next line still needs the old value of first.
        const double turned = first * cosine - second * sine;
        second = first * sine + second * cosine;
        first = turned;
        ends[piece]
            = fromPlane(plane, {middle.first + first, middle.second + second, startNormal + rise * (piece + 1)});
    }
    // The last piece ends exactly on the stored end, so rounding summed up over the rotations
    // leaves no gap before the next move. The start is not among the points.
    ends[pieces - 1] = end;
    return pieces;
}

} // namespace quorvel
