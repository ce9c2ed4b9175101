#include "gcode/ToolpathDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel {
namespace {

// Teal at the top to violet at the bottom, every step darker: all of it of middle lightness,
// so that each colour stands out against white as well as against a dark background.
constexpr std::array<DrawingColour, 4> depthRamp{{
    {0, 175, 170},
    {20, 140, 195},
    {70, 100, 205},
    {120, 60, 200},
}};
// Cutting strokes take one of this many colours, so that a path splits only where its depth
// changes visibly.
constexpr int depthBands = 6;
constexpr DrawingColour rapidColour{128, 128, 128};
// The margin around the toolpath: a part of the picture's smaller side.
double marginIn(QSizeF size)
{
    constexpr double marginPart = 0.06;
    return std::min(size.width(), size.height()) * marginPart;
}

int mix(int from, int to, double part)
{
    return static_cast<int>(std::lround(from + (to - from) * part));
}

// Where the sketch's points land in the picture: one scale for both axes, centred.
class PictureLayout {
public:
    PictureLayout(const Extents& extents, ToolpathView view, QSizeF size) : view_(view)
    {
        if (extents.empty) {
            return;
        }
        const double margin = marginIn(size);
        const double width = size.width() - 2 * margin;
        const double height = size.height() - 2 * margin;
        const double acrossSpan = extents.high.x - extents.low.x;
        const double upSpan = up(extents.high) - up(extents.low);
        if (!(width > 0 && height > 0) || !std::isfinite(acrossSpan) || !std::isfinite(upSpan)) {
            return;
        }
        double scale = 0;
        if (acrossSpan > 0) {
            scale = width / acrossSpan;
        }
        if (upSpan > 0) {
            scale = scale > 0 ? std::min(scale, height / upSpan) : height / upSpan;
        }
        if (!(scale > 0) || !std::isfinite(scale)) {
            return;
        }
        scale_ = scale;
        left_ = margin + (width - acrossSpan * scale) / 2 - extents.low.x * scale;
        top_ = margin + (height - upSpan * scale) / 2 + up(extents.high) * scale;
    }

    [[nodiscard]] bool isValid() const { return scale_ > 0; }
    [[nodiscard]] double scale() const { return scale_; }
    [[nodiscard]] QPointF map(const Point3& point) const { return map(point.x, up(point)); }
    [[nodiscard]] QPointF map(double across, double up) const { return {left_ + across * scale_, top_ - up * scale_}; }

private:
    [[nodiscard]] double up(const Point3& point) const { return view_ == ToolpathView::top ? point.y : point.z; }

    ToolpathView view_;
    double scale_ = 0;
    double left_ = 0;
    double top_ = 0;
};

// Less than a pixel apart on both axes: on one pixel, or on two beside each other, which a path
// wavering along a pixel's edge would otherwise fill with points.
bool withinAPixel(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1 && std::abs(a.y() - b.y()) < 1;
}

// Gathers the picture points of one stroke, leaving out those within a pixel of the point before.
void addPoint(ToolpathDrawing::Stroke& stroke, QPointF point)
{
    if (stroke.points.isEmpty() || !withinAPixel(stroke.points.constLast(), point)) {
        stroke.points.append(point);
    }
}

void finishStroke(QList<ToolpathDrawing::Stroke>& strokes, ToolpathDrawing::Stroke& stroke, QPointF end)
{
    // A stroke within one pixel still shows, as a dot; a longer one ends where its path ends.
    if (stroke.points.size() == 1) {
        stroke.points.append(end);
    } else if (!stroke.points.isEmpty()) {
        stroke.points.last() = end;
    }
    if (stroke.points.size() >= 2) {
        strokes.append(stroke);
    }
    stroke.points.clear();
}

struct DepthRange {
    double top = 0;
    double bottom = 0;
};

// The depths the cuts' colours spread over: those of the pieces' deeper ends, which colour them,
// so that neither the rapid moves' heights nor the plunges from there take a part of the ramp.
DepthRange cuttingDepths(const ToolpathSketch& sketch)
{
    DepthRange range{-HUGE_VAL, HUGE_VAL};
    for (const ToolpathSketch::Path& path : sketch.paths()) {
        if (path.kind != MoveKind::cutting) {
            continue;
        }
        for (std::size_t i = 1; i < path.points.size(); ++i) {
            const double deeper = std::min(path.points[i - 1].z, path.points[i].z);
            range.top = std::max(range.top, deeper);
            range.bottom = std::min(range.bottom, deeper);
        }
    }
    return range;
}

int depthBand(double z, const DepthRange& range)
{
    const double span = range.top - range.bottom;
    if (!(span > 0)) {
        return 0;
    }
    return std::clamp(static_cast<int>((range.top - z) / span * depthBands), 0, depthBands - 1);
}

// The bands spread over the whole ramp: the top band in its lightest colour, the bottom in its
// deepest.
DrawingColour bandColour(int band, const DepthRange& range)
{
    const double z = range.top - (range.top - range.bottom) * band / (depthBands - 1);
    return ToolpathDrawing::depthColour(z, range.top, range.bottom);
}

void layRapid(QList<ToolpathDrawing::Stroke>& strokes, const ToolpathSketch::Path& path, const PictureLayout& layout)
{
    ToolpathDrawing::Stroke stroke{MoveKind::rapid, rapidColour, {}};
    for (const Point3& point : path.points) {
        addPoint(stroke, layout.map(point));
    }
    finishStroke(strokes, stroke, layout.map(path.points.back()));
}

// Each piece takes the colour of its deeper end; the path splits where that colour changes.
void layCutting(QList<ToolpathDrawing::Stroke>& strokes, const ToolpathSketch::Path& path, const PictureLayout& layout,
    const DepthRange& depths)
{
    ToolpathDrawing::Stroke stroke{MoveKind::cutting, {}, {}};
    int band = -1;
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        const Point3& from = path.points[i - 1];
        const Point3& to = path.points[i];
        const int pieceBand = depthBand(std::min(from.z, to.z), depths);
        if (pieceBand != band) {
            const QPointF start = layout.map(from);
            finishStroke(strokes, stroke, start);
            band = pieceBand;
            stroke.colour = bandColour(band, depths);
            stroke.points.append(start);
        }
        addPoint(stroke, layout.map(to));
    }
    finishStroke(strokes, stroke, layout.map(path.points.back()));
}

// 1, 2 or 5 times a power of ten, the nearest to the given length.
double roundLength(double length)
{
    const double power = std::pow(10.0, std::floor(std::log10(length)));
    double best = power;
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (std::abs(std::log(step * power / length)) < std::abs(std::log(best / length))) {
            best = step * power;
        }
    }
    return best;
}

} // namespace

DrawingColour ToolpathDrawing::depthColour(double z, double top, double bottom)
{
    const double span = top - bottom;
    const double depth = span > 0 ? std::clamp((top - z) / span, 0.0, 1.0) : 0.0;
    const double position = depth * (depthRamp.size() - 1);
    const auto step = std::min(static_cast<std::size_t>(position), depthRamp.size() - 2);
    const double part = position - static_cast<double>(step);
    const DrawingColour& from = depthRamp[step];
    const DrawingColour& to = depthRamp[step + 1];
    return {mix(from.red, to.red, part), mix(from.green, to.green, part), mix(from.blue, to.blue, part)};
}

ToolpathDrawing ToolpathDrawing::lay(const ToolpathSketch& sketch, ToolpathView view, QSizeF size, GcodeUnits units)
{
    ToolpathDrawing drawing;
    drawing.size = size;
    const PictureLayout layout(sketch.extents(), view, size);
    if (!layout.isValid()) {
        return drawing;
    }

    const DepthRange depths = cuttingDepths(sketch);
    for (const ToolpathSketch::Path& path : sketch.paths()) {
        if (path.kind == MoveKind::rapid) {
            layRapid(drawing.strokes, path, layout);
        } else {
            layCutting(drawing.strokes, path, layout, depths);
        }
    }

    const QPointF origin = layout.map(0, 0);
    if (origin.x() >= 0 && origin.x() <= size.width() && origin.y() >= 0 && origin.y() <= size.height()) {
        drawing.origin = origin;
    }

    const double margin = marginIn(size);
    const double lengthInUnits = roundLength(size.width() / 4 / layout.scale());
    drawing.scaleBar
        = ScaleBar{QPointF(margin, size.height() - margin / 2), lengthInUnits * layout.scale(), lengthInUnits, units};
    return drawing;
}

} // namespace quorvel
