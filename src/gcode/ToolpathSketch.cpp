#include "gcode/ToolpathSketch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quorvel {
namespace {

// Thinning looks at this many points at a time, so that no path's shape costs more than
// quadratic time in a window, whatever the path's length.
constexpr std::size_t thinningWindow = 512;
// The first tolerance, as a part of the extents' diagonal: far below a pixel of any picture.
constexpr double firstToleranceDivisor = 4000;

bool isFinite(const Point3& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

double squaredDistance(const Point3& a, const Point3& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

double squaredDistanceToSegment(const Point3& point, const Point3& a, const Point3& b)
{
    const Point3 along{b.x - a.x, b.y - a.y, b.z - a.z};
    const double length = along.x * along.x + along.y * along.y + along.z * along.z;
    if (length == 0)
        return squaredDistance(point, a);
    const double t = std::clamp(
        ((point.x - a.x) * along.x + (point.y - a.y) * along.y + (point.z - a.z) * along.z) / length, 0.0, 1.0);
    return squaredDistance(point, Point3{a.x + t * along.x, a.y + t * along.y, a.z + t * along.z});
}

// Keeps the ends and every point that strays further than the tolerance from the line between
// the points kept around it.
class Simplifier {
public:
    void simplify(std::vector<Point3>& points, double squaredTolerance)
    {
        const std::size_t count = points.size();
        if (count < 3)
            return;
        keep_.assign(count, 0);
        for (std::size_t start = 0; start + 1 < count; start += thinningWindow) {
            const std::size_t end = std::min(start + thinningWindow, count - 1);
            keep_[start] = 1;
            keep_[end] = 1;
            pending_.emplace_back(start, end);
            while (!pending_.empty()) {
                const auto [first, last] = pending_.back();
                pending_.pop_back();
                double farthest = squaredTolerance;
                std::size_t farthestAt = first;
                for (std::size_t i = first + 1; i < last; ++i) {
                    const double distance = squaredDistanceToSegment(points[i], points[first], points[last]);
                    if (distance > farthest) {
                        farthest = distance;
                        farthestAt = i;
                    }
                }
                if (farthestAt != first) {
                    keep_[farthestAt] = 1;
                    pending_.emplace_back(first, farthestAt);
                    pending_.emplace_back(farthestAt, last);
                }
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (keep_[i] != 0)
                points[kept++] = points[i];
        }
        points.resize(kept);
    }

private:
    std::vector<char> keep_;
    std::vector<std::pair<std::size_t, std::size_t>> pending_;
};

} // namespace

void ToolpathSketch::add(MoveKind kind, const Point3& from, const Point3& to)
{
    // Numbers too large to hold cannot be drawn, and would make every distance meaningless.
    if (!isFinite(from) || !isFinite(to))
        return;
    extents_.include(from);
    extents_.include(to);
    OpenPath& open = openPath(kind);
    const bool continues = tolerance_ == 0
        ? !paths_.empty() && paths_.back().kind == kind && paths_.back().points.back() == from
        : open.index != noPath && squaredDistance(paths_[open.index].points.back(), from) <= tolerance_ * tolerance_;
    if (!continues) {
        paths_.push_back(Path{kind, {from}});
        ++pointCount_;
        open = OpenPath{paths_.size() - 1, false};
    }
    extend(open, to);
    if (pointCount_ > pointLimit)
        thin();
}

void ToolpathSketch::extend(OpenPath& open, const Point3& to)
{
    std::vector<Point3>& points = paths_[open.index].points;
    if (tolerance_ > 0) {
        const Point3& lastKept = open.provisionalEnd ? points[points.size() - 2] : points.back();
        const bool nearLastKept = squaredDistance(lastKept, to) <= tolerance_ * tolerance_;
        if (open.provisionalEnd) {
            // The path still ends where the pieces end; the points in between stayed near lastKept.
            points.back() = to;
            open.provisionalEnd = nearLastKept;
            return;
        }
        if (nearLastKept)
            open.provisionalEnd = true;
    }
    points.push_back(to);
    ++pointCount_;
}

void ToolpathSketch::thin()
{
    const Point3 size = extents_.size();
    const double diagonal = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
    // Half the limit, so that the next thinning is as many points away as this one cost.
    const std::size_t target = pointLimit / 2;
    tolerance_ = std::max({tolerance_ * 2, diagonal / firstToleranceDivisor, std::numeric_limits<double>::min()});
    // A pass at a tolerance far below what the surplus needs would keep nearly every point.
    const double needed = neededTolerance(pointCount_ - target);
    while (tolerance_ < needed / 2 && tolerance_ < diagonal)
        tolerance_ *= 2;
    for (;;) {
        thinPaths();
        // Beyond the diagonal every path is down to its ends and joined with the others of its kind.
        if (pointCount_ <= target || tolerance_ >= diagonal)
            break;
        tolerance_ *= 2;
    }
}

double ToolpathSketch::neededTolerance(std::size_t surplus) const
{
    // How far each point that a pass may drop lies from the line between its neighbours, and how
    // far each path starts from where the last one of its kind ended: a pass drops hardly any point
    // beyond its tolerance.
    std::vector<double> reach;
    reach.reserve(pointCount_);
    std::array<const Point3*, 2> lastEnd{nullptr, nullptr};
    for (const Path& path : paths_) {
        const std::vector<Point3>& points = path.points;
        const Point3*& end = lastEnd[path.kind == MoveKind::rapid ? 0 : 1];
        if (end != nullptr)
            reach.push_back(squaredDistance(*end, points.front()));
        end = &points.back();
        for (std::size_t i = 1; i + 1 < points.size(); ++i)
            reach.push_back(squaredDistanceToSegment(points[i], points[i - 1], points[i + 1]));
    }
    if (surplus == 0 || surplus > reach.size())
        return 0;
    std::nth_element(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(surplus - 1), reach.end());
    return std::sqrt(reach[surplus - 1]);
}

void ToolpathSketch::thinPaths()
{
    const double squaredTolerance = tolerance_ * tolerance_;
    Simplifier simplifier;
    std::vector<Path> thinned;
    thinned.reserve(paths_.size());
    std::array<std::size_t, 2> lastOfKind{noPath, noPath};
    pointCount_ = 0;
    for (Path& path : paths_) {
        simplifier.simplify(path.points, squaredTolerance);
        std::size_t& last = lastOfKind[path.kind == MoveKind::rapid ? 0 : 1];
        // A path that starts within the tolerance of where the last one of its kind ended goes on
        // from there: the gap does not show, and short paths by the million still fit.
        if (last != noPath && squaredDistance(thinned[last].points.back(), path.points.front()) <= squaredTolerance) {
            std::vector<Point3>& joined = thinned[last].points;
            joined.insert(joined.end(), path.points.begin() + 1, path.points.end());
            pointCount_ += path.points.size() - 1;
        } else {
            last = thinned.size();
            pointCount_ += path.points.size();
            thinned.push_back(std::move(path));
        }
    }
    paths_ = std::move(thinned);
    open_[0] = OpenPath{lastOfKind[0], false};
    open_[1] = OpenPath{lastOfKind[1], false};
}

} // namespace quorvel
