#include "gcode/ToolpathDrawing.h"

namespace quorvel {

DrawingColour ToolpathDrawing::depthColour(double z, double top, double bottom)
{
    static_cast<void>(z);
    static_cast<void>(top);
    static_cast<void>(bottom);
    return {};
}

ToolpathDrawing ToolpathDrawing::lay(const ToolpathSketch& sketch, ToolpathView view, QSizeF size, GcodeUnits units)
{
    static_cast<void>(sketch);
    static_cast<void>(view);
    static_cast<void>(units);
    ToolpathDrawing drawing;
    drawing.size = size;
    return drawing;
}

} // namespace quorvel
