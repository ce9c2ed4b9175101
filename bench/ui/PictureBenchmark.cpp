// The toolpath picture of a sketch at its point limit (a generated spiral sinking as it grows),
// painted into a 640 × 400 image: once with its layout (the top and side views laid out from the
// sketch and stroked), as when the sheet first shows it, and once more, as a repaint.
// bench/README.md explains the figures.
//
//   quorvel-picture-bench [--repetitions N]
#include "Repetitions.h"
#include "Spread.h"
#include "support/UiHarness.h"
#include "ui/ToolpathPicture.h"

#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

quorvel::ToolpathSketch spiral()
{
    using quorvel::Point3;
    constexpr std::size_t points = quorvel::ToolpathSketch::pointLimit;
    constexpr double turns = 200;
    quorvel::ToolpathSketch sketch;
    const auto at = [](std::size_t index) {
        const double share = double(index) / double(points);
        const double angle = 2 * std::numbers::pi * turns * share;
        const double radius = 2 + 60 * share;
        return Point3{80 + radius * std::cos(angle), 60 + radius * std::sin(angle), -6 * share};
    };
    sketch.add(quorvel::MoveKind::rapid, {0, 0, 5}, at(0));
    for (std::size_t index = 1; index + 2 < points; ++index) {
        sketch.add(quorvel::MoveKind::cutting, at(index - 1), at(index));
    }
    return sketch;
}

double paintMilliseconds(quorvel::ToolpathPicture& picture, QImage& image)
{
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::white);
    picture.render(&image);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const auto application = quorvel::testing::offscreenApplication(argc, argv);
    const std::optional<int> repeated = quorvel::bench::repetitionsArgument("quorvel-picture-bench", 9);
    if (!repeated) {
        return 1;
    }
    const int repetitions = *repeated;

    const quorvel::ToolpathSketch sketch = spiral();
    QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> laidOut;
    std::vector<double> cached;
    for (int repetition = 1; repetition <= repetitions; ++repetition) {
        // A fresh picture each time: nothing laid out yet.
        quorvel::ToolpathPicture picture;
        picture.resize(image.size());
        QElapsedTimer timer;
        timer.start();
        picture.setSketch(sketch, quorvel::GcodeUnits::millimetres);
        const double handedOver = double(timer.nsecsElapsed()) / 1e6;
        laidOut.push_back(handedOver + paintMilliseconds(picture, image));
        cached.push_back(paintMilliseconds(picture, image));
    }
    std::printf("a spiral of %zu points in a %d x %d picture (top and side views)\n", sketch.pointCount(),
        image.width(), image.height());
    quorvel::bench::printSpreadHeader(repetitions);
    quorvel::bench::printSpread("first paint, layout included, ms", laidOut);
    quorvel::bench::printSpread("repaint, ms", cached);
    return 0;
}
