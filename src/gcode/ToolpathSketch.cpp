#include "gcode/ToolpathSketch.h"

namespace quorvel {

void ToolpathSketch::add(MoveKind kind, const Point3& from, const Point3& to)
{
    extents_.include(from);
    extents_.include(to);
    if (paths_.empty() || paths_.back().kind != kind || paths_.back().points.back() != from) {
        paths_.push_back(Path{kind, {from}});
        ++pointCount_;
    }
    paths_.back().points.push_back(to);
    ++pointCount_;
}

} // namespace quorvel
