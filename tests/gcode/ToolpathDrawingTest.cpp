/*
 * Checks how a sketch of moves becomes a picture: the fit and centring of its paths, the scale
 * bar, colours by depth, the splitting and thinning of strokes, and the empty picture. The layout
 * tests build a sketch, lay it out for one view and picture size, and read strokes, origin and
 * scale bar back from the result. Picture y grows downwards, so a higher Y or Z in the sketch
 * lands at a smaller y.
 */
#include "gcode/ToolpathDrawing.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorvel {
namespace {

using Stroke = ToolpathDrawing::Stroke;

// Each move starts where the last one ended, so the moves join into one path. n points give n - 1
// moves, and fewer than two points give an empty sketch.
ToolpathSketch sketchOf(MoveKind kind, const std::vector<Point3>& points)
{
    ToolpathSketch sketch;
    for (std::size_t i = 1; i < points.size(); ++i)
        sketch.add(kind, points[i - 1], points[i]);
    return sketch;
}

// A weighted sum in which green counts most. It is only compared with other results of itself, so
// its scale does not matter.
double lightness(const DrawingColour& colour)
{
    return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
}

// The points are in the sketch's units, expected and origin in picture units. No origin means that
// the sketch's zero point falls outside the picture.
struct LayoutCase {
    const char* name;
    ToolpathView view;
    MoveKind kind;
    std::vector<Point3> points;
    QList<QPointF> expected;
    std::optional<QPointF> origin;
};

// A 200 × 100 picture: a margin of 6 all round leaves 188 × 88. A path 100 wide and 50 high
// fits at 1.76 picture units per unit, 176 wide, so it starts 6 + (188 - 176) / 2 = 12 from the
// left; 50 high fills the height, from 6 at the top to 94 at the bottom.
const std::vector<LayoutCase> layoutCases{
    {"top view of a rectangle at the origin", ToolpathView::top, MoveKind::cutting,
        {{0, 0, -1}, {100, 0, -1}, {100, 50, -1}, {0, 50, -1}, {0, 0, -1}},
        {{12, 94}, {188, 94}, {188, 6}, {12, 6}, {12, 94}}, QPointF(12, 94)},
    {"side view, Z up", ToolpathView::side, MoveKind::rapid, {{0, 7, 0}, {100, 7, 0}, {100, 7, -50}},
        {{12, 6}, {188, 6}, {188, 94}}, QPointF(12, 6)},
    {"the origin off the picture", ToolpathView::top, MoveKind::rapid, {{200, 300, 0}, {300, 350, 0}},
        {{12, 94}, {188, 6}}, std::nullopt},
    // Only the height limits the scale: 8 high at 11 per unit, 88 high and 22 wide, centred.
    {"a narrow path, centred", ToolpathView::top, MoveKind::rapid, {{-1, -4, 0}, {1, 4, 0}}, {{89, 94}, {111, 6}},
        QPointF(100, 50)},
};

TEST(ToolpathDrawing, PathsLandWhereTheyFitWithOneScaleForBothAxes)
{
    for (const LayoutCase& test : layoutCases) {
        SCOPED_TRACE(test.name);
        const ToolpathDrawing drawing = ToolpathDrawing::lay(
            sketchOf(test.kind, test.points), test.view, QSizeF(200, 100), GcodeUnits::millimetres);
        EXPECT_EQ(drawing.size, QSizeF(200, 100));
        // One stroke is right only because the cut rectangle stays at Z -1 and the other paths are
        // rapids, which depth does not split: the side view falls by 50 and is still one stroke.
        ASSERT_EQ(drawing.strokes.size(), 1);
        const Stroke& stroke = drawing.strokes.front();
        EXPECT_EQ(stroke.kind, test.kind);
        ASSERT_EQ(stroke.points.size(), test.expected.size());
        for (qsizetype i = 0; i < test.expected.size(); ++i) {
            EXPECT_NEAR(stroke.points[i].x(), test.expected[i].x(), 1e-9) << "point " << i;
            EXPECT_NEAR(stroke.points[i].y(), test.expected[i].y(), 1e-9) << "point " << i;
        }
        // For the path starting at (200, 300) the origin would lie at x = 12 - 200 × 1.76 = -340,
        // so none is expected. Asserting that both agree makes it valid to dereference the
        // drawing's origin below.
        ASSERT_EQ(drawing.origin.has_value(), test.origin.has_value());
        if (test.origin) {
            EXPECT_NEAR(drawing.origin->x(), test.origin->x(), 1e-9);
            EXPECT_NEAR(drawing.origin->y(), test.origin->y(), 1e-9);
        }
    }
}

TEST(ToolpathDrawing, TheScaleBarIsARoundLengthOfAboutAQuarterOfTheWidthAtTheLowerLeft)
{
    struct Case {
        double span;
        QSizeF size;
    };
    for (const Case& test : {Case{100, {200, 100}}, Case{0.37, {480, 360}}, Case{12, {640, 160}},
             Case{7300, {300, 300}}, Case{3, {333, 500}}}) {
        SCOPED_TRACE(test.span);
        const ToolpathDrawing drawing
            = ToolpathDrawing::lay(sketchOf(MoveKind::rapid, {{0, 0, 0}, {test.span, test.span / 4, 0}}),
                ToolpathView::top, test.size, GcodeUnits::inches);
        ASSERT_TRUE(drawing.scaleBar);
        const ToolpathDrawing::ScaleBar& bar = *drawing.scaleBar;
        EXPECT_EQ(bar.units, GcodeUnits::inches);
        // Dividing by the power of ten at or below the length leaves its leading figure: 0.05 /
        // 0.01 is 5 and passes, 25 / 10 is 2.5 and fails.
        const double mantissa = bar.lengthInUnits / std::pow(10.0, std::floor(std::log10(bar.lengthInUnits)));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << bar.lengthInUnits;
        const QList<QPointF>& line = drawing.strokes.front().points;
        // The scale is recovered from the drawn line, which runs from 0 to span in X, so the bar
        // is checked against the picture itself.
        const double pictureUnitsPerUnit = (line.back().x() - line.front().x()) / test.span;
        EXPECT_NEAR(bar.lengthInPicture, bar.lengthInUnits * pictureUnitsPerUnit, 1e-6);
        // The bounds leave room for round steps. A span of 100 in a width of 200 lies at 1.88 per
        // unit: a bar of 20 is 37.6 long, within 30 to 80, while 10 gives 18.8 and 50 gives 94.
        EXPECT_GE(bar.lengthInPicture, 0.15 * test.size.width());
        EXPECT_LE(bar.lengthInPicture, 0.4 * test.size.width());
        EXPECT_LT(bar.start.x(), test.size.width() / 4);
        EXPECT_GT(bar.start.y(), test.size.height() * 3 / 4);
        EXPECT_LE(bar.start.y(), test.size.height());
    }
}

TEST(ToolpathDrawing, DepthColoursDarkenFromTheTopToTheBottomAndDependOnlyOnTheDepth)
{
    double lighter = lightness(ToolpathDrawing::depthColour(5, 5, -10));
    // Fifteen steps of 1 lead from the top, 5, to the bottom, -10, and each must be strictly
    // darker than the one before.
    for (int step = 1; step <= 15; ++step) {
        const double next = lightness(ToolpathDrawing::depthColour(5 - step, 5, -10));
        EXPECT_LT(next, lighter) << "at " << 5 - step;
        lighter = next;
    }
    EXPECT_EQ(ToolpathDrawing::depthColour(-3.25, 5, -10), ToolpathDrawing::depthColour(-3.25, 5, -10));
    // Depths outside the range take the colour of the nearer end.
    EXPECT_EQ(ToolpathDrawing::depthColour(9, 5, -10), ToolpathDrawing::depthColour(5, 5, -10));
    EXPECT_EQ(ToolpathDrawing::depthColour(-11, 5, -10), ToolpathDrawing::depthColour(-10, 5, -10));
    // Equal top and bottom leave no range to divide by; the depth then gets the top's colour, as 1
    // does between 1 and 0.
    EXPECT_EQ(ToolpathDrawing::depthColour(2, 2, 2), ToolpathDrawing::depthColour(1, 1, 0));
}

TEST(ToolpathDrawing, ACutSplitsWhereItsDepthColourChangesAndRapidsStayNeutral)
{
    // A plunge from above, steps down along X, 1 deep each; a rapid move back up over it.
    std::vector<Point3> steps{{0, 0, 10}};
    // Each level is a flat cut 8 long, joined to the next by a slope 2 long and 1 deep.
    for (int depth = 0; depth <= 5; ++depth) {
        steps.push_back({depth * 10.0, 0, -depth * 1.0});
        steps.push_back({depth * 10.0 + 8, 0, -depth * 1.0});
    }
    ToolpathSketch sketch = sketchOf(MoveKind::cutting, steps);
    sketch.add(MoveKind::rapid, steps.back(), {58, 0, 10});
    sketch.add(MoveKind::rapid, {58, 0, 10}, {0, 0, 10});

    const ToolpathDrawing drawing
        = ToolpathDrawing::lay(sketch, ToolpathView::side, QSizeF(600, 300), GcodeUnits::millimetres);
    QList<Stroke> cuts;
    // The rapids were added last, so the last stroke serves as the sample of their colour.
    for (const Stroke& stroke : drawing.strokes) {
        if (stroke.kind == MoveKind::cutting)
            cuts.append(stroke);
        else
            EXPECT_EQ(stroke.colour, drawing.strokes.back().colour);
    }
    ASSERT_GE(cuts.size(), 4);
    // The 13 points make 12 cutting moves, so one stroke for each move would be too many:
    // neighbours of one colour must share a stroke.
    EXPECT_LE(cuts.size(), 11);
    for (qsizetype i = 1; i < cuts.size(); ++i) {
        // The point where the colour changes belongs to both strokes; without it the drawn cut
        // would show a gap.
        EXPECT_EQ(cuts[i].points.front(), cuts[i - 1].points.back()) << "stroke " << i << " does not go on";
        EXPECT_LT(lightness(cuts[i].colour), lightness(cuts[i - 1].colour)) << "stroke " << i;
    }
    // The colours spread over the cuts, not over the heights of the rapid moves.
    EXPECT_EQ(cuts.front().colour, ToolpathDrawing::depthColour(0, 0, -5));
    EXPECT_EQ(cuts.back().colour, ToolpathDrawing::depthColour(-5, 0, -5));
}

TEST(ToolpathDrawing, StrokesHoldNoMorePointsThanThePictureShows)
{
    // In a picture of 100 × 100 a diagonal 100 long lies at 0.88 per unit, from 6 to 94.
    ToolpathSketch sketch;
    // This diagonal alone sets the scale, as the small moves below stay within its extents.
    sketch.add(MoveKind::rapid, {0, 0, 0}, {100, 100, 0});
    // Ten thousand pieces across the picture, zigzagging by less than a pixel.
    for (int i = 0; i < 10'000; ++i)
        sketch.add(MoveKind::cutting, {i * 0.01, i % 2 * 0.1, 0}, {(i + 1) * 0.01, (i + 1) % 2 * 0.1, 0});
    // A circle well inside the pixel from 50 to 51 across and down.
    const Point3 centre{44.5 / 0.88, 43.5 / 0.88, 0};
    for (int i = 0; i < 100; ++i) {
        const double a = i * 0.0628;
        const double b = (i + 1) * 0.0628;
        sketch.add(MoveKind::cutting, {centre.x + 0.01 * std::cos(a), centre.y + 0.01 * std::sin(a), 0},
            {centre.x + 0.01 * std::cos(b), centre.y + 0.01 * std::sin(b), 0});
    }

    const ToolpathDrawing drawing
        = ToolpathDrawing::lay(sketch, ToolpathView::top, QSizeF(100, 100), GcodeUnits::millimetres);
    ASSERT_EQ(drawing.strokes.size(), 3);
    // The zigzag crosses 88 pixels: one point for each and one for the end make 89. The lower
    // bound, a point for every second pixel, catches thinning that goes too far.
    EXPECT_LE(drawing.strokes[1].points.size(), 89);
    EXPECT_GE(drawing.strokes[1].points.size(), 44);
    // Still there, as a dot.
    ASSERT_EQ(drawing.strokes[2].points.size(), 2);
    // The circle's centre lies at 6 + 44.5 across and 94 - 43.5 down, both 50.5, and its radius is
    // under a hundredth of a pixel.
    EXPECT_NEAR(drawing.strokes[2].points[0].x(), 50.5, 0.1);
    EXPECT_NEAR(drawing.strokes[2].points[0].y(), 50.5, 0.1);
}

TEST(ToolpathDrawing, ASketchWithoutLengthGivesAnEmptyPicture)
{
    struct Case {
        const char* name;
        ToolpathSketch sketch;
        ToolpathView view;
        QSizeF size;
    };
    // In each case a scale would need a division by zero or come out as zero: the plunge has
    // length, but from above it shrinks to a point.
    const std::vector<Case> cases{
        {"empty", {}, ToolpathView::top, {200, 100}},
        {"one point", sketchOf(MoveKind::cutting, {{3, 4, 5}, {3, 4, 5}}), ToolpathView::side, {200, 100}},
        {"a plunge seen from above", sketchOf(MoveKind::cutting, {{3, 4, 5}, {3, 4, -5}}), ToolpathView::top,
            {200, 100}},
        {"no room", sketchOf(MoveKind::cutting, {{0, 0, 0}, {3, 4, -5}}), ToolpathView::top, {0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ToolpathDrawing drawing
            = ToolpathDrawing::lay(test.sketch, test.view, test.size, GcodeUnits::millimetres);
        // The size comes back as asked, even when it is zero, with no strokes, origin or scale
        // bar.
        EXPECT_EQ(drawing, (ToolpathDrawing{test.size, {}, std::nullopt, std::nullopt}));
    }
}

} // namespace
} // namespace quorvel
