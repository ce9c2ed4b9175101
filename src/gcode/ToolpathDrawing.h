#pragma once

#include "gcode/GcodeUnits.h"
#include "gcode/ToolpathSketch.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace quorvel {

// A colour as red, green and blue of 0 to 255; the picture's painters turn it into their own.
struct DrawingColour {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const DrawingColour&) const = default;
};

// Which way the picture looks at the toolpath: from above (X right, Y up) or from the front
// (X right, Z up).
enum class ToolpathView { top, side };

// A sketch laid out in a picture of a given size, the same for every painter (the window's and the
// SVG file's): strokes in picture coordinates (y down), cutting moves coloured by depth, rapid
// moves for a thin dashed line, the origin's place and a scale bar of a round length.
struct ToolpathDrawing {
    struct Stroke {
        MoveKind kind = MoveKind::cutting;
        DrawingColour colour;
        QList<QPointF> points;

        bool operator==(const Stroke&) const = default;
    };
    struct ScaleBar {
        // The bar's left end, in the picture.
        QPointF start;
        double lengthInPicture = 0;
        // The bar's length in the file's units: 1, 2 or 5 times a power of ten.
        double lengthInUnits = 0;
        GcodeUnits units = GcodeUnits::millimetres;

        bool operator==(const ScaleBar&) const = default;
    };

    QSizeF size;
    QList<Stroke> strokes;
    // Where X0 Y0 (or X0 Z0) lies, when it lies inside the picture.
    std::optional<QPointF> origin;
    // None for a sketch without length (empty, or a single point).
    std::optional<ScaleBar> scaleBar;

    // The colour of a cutting move at depth z, from the highest (top) to the lowest (bottom) z of
    // the toolpath.
    [[nodiscard]] static DrawingColour depthColour(double z, double top, double bottom);
    // Each cutting piece takes the colour of its deeper end, over the depths that the cuts reach
    // (not the heights the rapid moves travel at); a path splits where its colour changes.
    [[nodiscard]] static ToolpathDrawing lay(
        const ToolpathSketch& sketch, ToolpathView view, QSizeF size, GcodeUnits units);

    bool operator==(const ToolpathDrawing&) const = default;
};

} // namespace quorvel
