#pragma once

#include "gcode/Extents.h"
#include "gcode/Point3.h"

#include <array>
#include <cstddef>
#include <vector>

namespace quorvel {

enum class MoveKind { rapid, cutting };

// A toolpath thinned to what a picture can show, in bounded memory whatever the file's length:
// straight pieces (arcs come already cut into them) gather into paths of one kind, and once the
// points outgrow pointLimit, points closer than the current tolerance to their path are dropped
// and the tolerance grows. The extents are those of every piece added, dropped or not.
class ToolpathSketch {
public:
    static constexpr std::size_t pointLimit = 200'000;

    struct Path {
        MoveKind kind = MoveKind::cutting;
        std::vector<Point3> points;

        bool operator==(const Path&) const = default;
    };

    void add(MoveKind kind, const Point3& from, const Point3& to);

    [[nodiscard]] const std::vector<Path>& paths() const { return paths_; }
    [[nodiscard]] const Extents& extents() const { return extents_; }
    [[nodiscard]] std::size_t pointCount() const { return pointCount_; }
    [[nodiscard]] bool isEmpty() const { return paths_.empty(); }
    // How far the thinned paths may stray from the pieces added: 0 until the first thinning.
    [[nodiscard]] double tolerance() const { return tolerance_; }

    bool operator==(const ToolpathSketch&) const = default;

private:
    // The path of each kind that the next piece may continue, and whether its last point only
    // stands in for pieces that all stayed within the tolerance of the point before it.
    struct OpenPath {
        std::size_t index = noPath;
        bool provisionalEnd = false;

        bool operator==(const OpenPath&) const = default;
    };
    static constexpr std::size_t noPath = static_cast<std::size_t>(-1);

    void extend(OpenPath& open, const Point3& to);
    void thin();
    // The tolerance below which a pass cannot drop the given number of points.
    [[nodiscard]] double neededTolerance(std::size_t surplus) const;
    void thinPaths();
    OpenPath& openPath(MoveKind kind) { return open_[kind == MoveKind::rapid ? 0 : 1]; }

    std::vector<Path> paths_;
    Extents extents_;
    std::size_t pointCount_ = 0;
    double tolerance_ = 0;
    std::array<OpenPath, 2> open_;
};

} // namespace quorvel
