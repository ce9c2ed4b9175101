// The toolpath picture painted offscreen: its views by the room it has, its accessible texts, and
// paints of every kind of sketch at sizes down to nothing.
#include "ui/ToolpathPicture.h"
#include "gcode/JobSummaryText.h"
#include "support/UiHarness.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// A 40 × 30 pocket cut in two passes, reached and left by rapid moves.
ToolpathSketch pocket()
{
    // Twelve moves: a rapid to the first corner, five cutting moves in each of the two passes, and
    // a rapid up to height 5 at the end.
    ToolpathSketch sketch;
    sketch.add(MoveKind::rapid, {0, 0, 5}, {10, 10, 5});
    Point3 at{10, 10, 5};
    // The first corner of a pass lies directly below the current position, so its move is the
    // plunge: from 5 to -1 in the first pass, from -1 to -2 in the second. The position carries
    // over between passes, which keeps the path unbroken.
    for (const double z : {-1.0, -2.0}) {
        const Point3 corners[] = {{10, 10, z}, {50, 10, z}, {50, 40, z}, {10, 40, z}, {10, 10, z}};
        for (const Point3& corner : corners) {
            sketch.add(MoveKind::cutting, at, corner);
            at = corner;
        }
    }
    sketch.add(MoveKind::rapid, at, {10, 10, 5});
    return sketch;
}

ToolpathSketch singlePoint()
{
    ToolpathSketch sketch;
    // A move that ends where it began has no extent on any axis, the hard case for fitting a
    // drawing into a given space.
    sketch.add(MoveKind::cutting, {3, 4, -1}, {3, 4, -1});
    return sketch;
}

QImage paint(ToolpathPicture& picture)
{
    // An image with no width or height is null and cannot be painted on, so a picture of 0 by 0
    // gets an image of 1 by 1.
    QImage image(picture.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    picture.render(&image);
    return image;
}

TEST(ToolpathPictureTest, EverySketchPaintsAtEverySizeInBothForms)
{
    const std::pair<const char*, ToolpathSketch> sketches[]
        = {{"empty", ToolpathSketch{}}, {"single point", singlePoint()}, {"pocket", pocket()}};
    // Three sketches, two forms and four sizes make 24 combinations, each painted twice.
    for (const auto& [name, sketch] : sketches) {
        for (const bool thumbnail : {false, true}) {
            for (const QSize size : {QSize(440, 200), QSize(56, 42), QSize(1, 1), QSize(0, 0)}) {
                // Names the combination in the message of any failure inside this block.
                SCOPED_TRACE(::testing::Message()
                    << name << (thumbnail ? " thumbnail " : " ") << size.width() << "x" << size.height());
                ToolpathPicture picture;
                picture.setThumbnail(thumbnail);
                picture.setSketch(sketch, GcodeUnits::inches);
                picture.resize(size);
                EXPECT_FALSE(paint(picture).isNull());
                // Painted again at another size, laid out anew.
                picture.resize(size + QSize(13, 7));
                EXPECT_FALSE(paint(picture).isNull());
            }
        }
    }
}

TEST(ToolpathPictureTest, TheSideViewComesBesideOrBelowTheTopViewWhereThereIsRoom)
{
    using enum ToolpathView;
    struct Case {
        QSize size;
        bool thumbnail;
        QList<ToolpathView> views;
    };
    // The sizes differ in shape first: 440 by 200 leaves room beside the top view, 220 by 500
    // below it, and 300 by 260 is too near a square for either.
    const Case cases[] = {
        {QSize(440, 200), false, {top, side}},
        {QSize(220, 500), false, {top, side}},
        {QSize(300, 260), false, {top}},
        // Wide enough in shape, too small for two.
        {QSize(240, 100), false, {top}},
        {QSize(440, 200), true, {top}},
    };
    for (const Case& each : cases) {
        ToolpathPicture picture;
        picture.setThumbnail(each.thumbnail);
        picture.setSketch(pocket(), GcodeUnits::millimetres);
        picture.resize(each.size);
        EXPECT_EQ(picture.views(), each.views) << each.size.width() << "x" << each.size.height();
    }

    ToolpathPicture empty;
    empty.resize(440, 200);
    EXPECT_EQ(empty.views(), QList<ToolpathView>{top}) << "nothing to look at from the side";
}

TEST(ToolpathPictureTest, ReadsAsTheToolpathWithTheBoxItsMovesLieIn)
{
    ToolpathPicture picture;
    // Asked for once, before there is a sketch. The same interface must later give the new
    // description, so the text has to follow the picture's present state.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&picture);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Toolpath"));
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("No moves to draw"));

    const ToolpathSketch sketch = pocket();
    // The expected text comes from the same extents function as the job summary, so a change in
    // its number format needs no change here.
    picture.setSketch(sketch, GcodeUnits::millimetres);
    EXPECT_EQ(node->text(QAccessible::Description),
        QStringLiteral("Moves within ")
            + JobSummaryText::extents(sketch.extents(), GcodeUnits::millimetres, QLocale()));
}

} // namespace
} // namespace quorvel::testing
