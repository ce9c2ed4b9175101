#pragma once

#include "gcode/JobSummary.h"
#include "gcode/ToolpathSketch.h"

#include <QByteArray>

namespace quorvel {

// The toolpath picture as an SVG document: the top view, and the side view beside it, with the
// origin marked and a scale bar in the file's units. Words of the picture (the units' short names)
// are the only text in it.
class ToolpathSvg {
public:
    [[nodiscard]] static QByteArray write(const ToolpathSketch& sketch, const JobSummary& summary);
};

} // namespace quorvel
