#include "gcode/ToolpathSketch.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quorvel {
namespace {

using Path = ToolpathSketch::Path;

double distanceToSegment(const Point3& point, const Point3& a, const Point3& b)
{
    const Point3 along{b.x - a.x, b.y - a.y, b.z - a.z};
    const double length = along.x * along.x + along.y * along.y + along.z * along.z;
    const double t = length == 0
        ? 0
        : std::clamp(
            ((point.x - a.x) * along.x + (point.y - a.y) * along.y + (point.z - a.z) * along.z) / length, 0.0, 1.0);
    return std::hypot(point.x - (a.x + t * along.x), point.y - (a.y + t * along.y), point.z - (a.z + t * along.z));
}

std::size_t pointsInPaths(const ToolpathSketch& sketch)
{
    std::size_t count = 0;
    for (const Path& path : sketch.paths())
        count += path.points.size();
    return count;
}

// A spiral of a million pieces, outwards and downwards: far more points than the sketch keeps.
constexpr int spiralPieces = 1'000'000;

Point3 spiralPoint(int i)
{
    const double t = static_cast<double>(i) / spiralPieces;
    const double angle = 2 * std::numbers::pi * 150 * t;
    const double radius = 1 + 49 * t;
    return {radius * std::cos(angle), radius * std::sin(angle), -5 * t};
}

TEST(ToolpathSketch, PiecesJoinIntoPathsOfOneKindWhileEachStartsWhereTheLastEnded)
{
    ToolpathSketch sketch;
    EXPECT_TRUE(sketch.isEmpty());
    sketch.add(MoveKind::rapid, {0, 0, 5}, {10, 0, 5});
    sketch.add(MoveKind::cutting, {10, 0, 5}, {10, 0, -1});
    sketch.add(MoveKind::cutting, {10, 0, -1}, {20, 0, -1});
    sketch.add(MoveKind::cutting, {20, 0, -1}, {20, 8, -1});
    // Away from the end: a new path, though of the same kind.
    sketch.add(MoveKind::cutting, {30, 8, -1}, {30, 9, -1});
    sketch.add(MoveKind::rapid, {30, 9, -1}, {0, 0, 5});
    // Numbers too large to hold draw nothing and do not stretch the extents.
    sketch.add(MoveKind::rapid, {0, 0, 5}, {std::numeric_limits<double>::infinity(), 0, 5});

    const std::vector<Path> expected{
        {MoveKind::rapid, {{0, 0, 5}, {10, 0, 5}}},
        {MoveKind::cutting, {{10, 0, 5}, {10, 0, -1}, {20, 0, -1}, {20, 8, -1}}},
        {MoveKind::cutting, {{30, 8, -1}, {30, 9, -1}}},
        {MoveKind::rapid, {{30, 9, -1}, {0, 0, 5}}},
    };
    EXPECT_EQ(sketch.paths(), expected);
    EXPECT_EQ(sketch.pointCount(), 10U);
    EXPECT_EQ(sketch.extents(), (Extents{false, {0, 0, -1}, {30, 9, 5}}));
    EXPECT_EQ(sketch.tolerance(), 0);
}

TEST(ToolpathSketch, AMillionPieceSpiralIsThinnedToTheLimitAndKeepsItsEndsAndShape)
{
    ToolpathSketch sketch;
    Extents extents;
    for (int i = 0; i < spiralPieces; ++i) {
        sketch.add(MoveKind::cutting, spiralPoint(i), spiralPoint(i + 1));
        extents.include(spiralPoint(i));
    }
    extents.include(spiralPoint(spiralPieces));

    EXPECT_LE(sketch.pointCount(), ToolpathSketch::pointLimit);
    EXPECT_EQ(sketch.pointCount(), pointsInPaths(sketch));
    EXPECT_EQ(sketch.extents(), extents);
    ASSERT_EQ(sketch.paths().size(), 1U);
    const std::vector<Point3>& kept = sketch.paths().front().points;
    EXPECT_EQ(kept.front(), spiralPoint(0));
    EXPECT_EQ(kept.back(), spiralPoint(spiralPieces));
    const double tolerance = sketch.tolerance();
    ASSERT_GT(tolerance, 0);
    // Still a picture's worth of points, not a handful.
    EXPECT_GT(kept.size(), 10'000U);

    // The kept points are some of the spiral's own, in order: each point of the spiral lies near
    // the piece between the kept points around it.
    std::size_t piece = 0;
    double farthest = 0;
    for (int i = 0; i <= spiralPieces; ++i) {
        const Point3 point = spiralPoint(i);
        if (piece + 1 < kept.size() && point == kept[piece + 1])
            ++piece;
        const Point3& next = kept[std::min(piece + 1, kept.size() - 1)];
        farthest = std::max(farthest, distanceToSegment(point, kept[piece], next));
    }
    EXPECT_EQ(piece, kept.size() - 1) << "the kept points are not the spiral's, in its order";
    EXPECT_LE(farthest, 3 * tolerance);
}

TEST(ToolpathSketch, HundredsOfThousandsOfShortPathsStayWithinTheLimit)
{
    // Holes in a grid: a rapid move over each, down and up again, so that no path runs on.
    ToolpathSketch sketch;
    Point3 above{0, 0, 2};
    for (int row = 0; row < 400; ++row) {
        for (int column = 0; column < 400; ++column) {
            const Point3 hole{column * 1.5, row * 1.5, 2};
            sketch.add(MoveKind::rapid, above, hole);
            sketch.add(MoveKind::cutting, hole, {hole.x, hole.y, -1});
            sketch.add(MoveKind::cutting, {hole.x, hole.y, -1}, hole);
            above = hole;
        }
    }

    EXPECT_LE(sketch.pointCount(), ToolpathSketch::pointLimit);
    EXPECT_EQ(sketch.pointCount(), pointsInPaths(sketch));
    EXPECT_EQ(sketch.extents(), (Extents{false, {0, 0, -1}, {399 * 1.5, 399 * 1.5, 2}}));
    for (const Path& path : sketch.paths())
        EXPECT_GE(path.points.size(), 2U);
}

} // namespace
} // namespace quorvel
