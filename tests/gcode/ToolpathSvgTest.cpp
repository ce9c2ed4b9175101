/*
 * Checks the SVG that ToolpathSvg::write() makes from a toolpath, first as markup and then as a
 * painted picture. pocketsSketch() supplies the moves for both tests, and readSvg() boils a
 * document down to the counts, texts and coordinates they compare. The second test renders through
 * QSvgRenderer and samples pixels, and repeats this for a sketch without moves. It creates its own
 * QGuiApplication, so the platform plugin has to be chosen before that line.
 */
#include "gcode/ToolpathSvg.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace quorvel {
namespace {

// Three pockets' worth of a job: rapid moves between them, cuts down to three depths.
ToolpathSketch pocketsSketch()
{
    ToolpathSketch sketch;
    Point3 at{0, 0, 5};
    for (int pocket = 0; pocket < 3; ++pocket) {
        const double left = 10 + pocket * 40;
        // Pocket 0 spans X10 to X40 at depth -1, pocket 1 X50 to X80 at -2, pocket 2 X90 to X120
        // at -3: three distinct depths, and a path wider than it is high.
        const double depth = -1.0 - pocket;
        const Point3 corner{left, 10, 5};
        sketch.add(MoveKind::rapid, at, corner);
        Point3 cut{left, 10, depth};
        sketch.add(MoveKind::cutting, corner, cut);
        // Naming std::pair once lets the list's element type be deduced; the other braces convert
        // to it. The last corner is the first again, which closes the outline.
        for (const auto& [x, y] : {std::pair{left + 30, 10.0}, {left + 30, 40.0}, {left, 40.0}, {left, 10.0}}) {
            const Point3 next{x, y, depth};
            sketch.add(MoveKind::cutting, cut, next);
            cut = next;
        }
        sketch.add(MoveKind::cutting, cut, corner);
        at = corner;
    }
    return sketch;
}

struct SvgElements {
    QString error;
    QString root;
    int dashed = 0;
    int solid = 0;
    QStringList texts;
    QStringList numbers;
};

SvgElements readSvg(const QByteArray& svg)
{
    SvgElements elements;
    QXmlStreamReader reader(svg);
    // Captures each value whole, whatever separates them: a coordinate such as 1.25 stays one
    // match, so the check for a single decimal can reject it.
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    while (!reader.atEnd()) {
        // Malformed XML makes readNext() return Invalid and atEnd() true, so the loop ends and the
        // error is picked up after it.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (elements.root.isEmpty())
            elements.root = reader.name().toString();
        if (reader.name() == QLatin1String("polyline")) {
            if (attributes.hasAttribute(QStringLiteral("stroke-dasharray")))
                ++elements.dashed;
            else
                ++elements.solid;
            auto matches = number.globalMatch(attributes.value(QStringLiteral("points")));
            while (matches.hasNext())
                elements.numbers.append(matches.next().captured());
        }
        // Comes last because readElementText() moves the reader on to the closing tag. A child
        // element inside the text would raise a reader error.
        if (reader.name() == QLatin1String("text"))
            elements.texts.append(reader.readElementText());
    }
    if (reader.hasError())
        elements.error = reader.errorString();
    return elements;
}

TEST(ToolpathSvg, IsAWellFormedDocumentWithDashedRapidsColouredCutsAndTheScaleBarsOnlyWords)
{
    JobSummary summary;
    summary.units = GcodeUnits::inches;
    // The markup characters would break the XML if copied unescaped, and the word CAM shows
    // whether the comment was copied at all.
    summary.firstComments = {QStringLiteral("made by a CAM program <&>")};
    const QByteArray svg = ToolpathSvg::write(pocketsSketch(), summary);

    const SvgElements elements = readSvg(svg);
    EXPECT_EQ(elements.error, QString());
    EXPECT_EQ(elements.root, QStringLiteral("svg"));
    // Rapid moves and cuts, in each of the two views.
    EXPECT_GE(elements.dashed, 2);
    // One line per depth and view already makes 3 x 2 = 6; a lower bound allows for lines split
    // further.
    EXPECT_GE(elements.solid, 6);
    // The colours of three depths.
    static const QRegularExpression colour(QStringLiteral("<polyline fill=\"none\" stroke=\"(#[0-9a-f]{6})\""));
    QSet<QString> colours;
    for (auto matches = colour.globalMatch(QString::fromUtf8(svg)); matches.hasNext();)
        colours.insert(matches.next().captured(1));
    EXPECT_GE(colours.size(), 4) << "the rapid moves' colour and three depths";
    // Each view's scale bar, and no other words.
    ASSERT_EQ(elements.texts.size(), 2);
    for (const QString& text : elements.texts)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9.]+ in$")).match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(svg.contains("CAM"));
    // The origin's cross lies on the top view's picture: the pockets start at X10 Y10.
    EXPECT_TRUE(svg.contains("<path fill=\"none\" stroke=\"#d03030\""));
    // Exactly one decimal is accepted: 12.0 passes, while 12 and 12.05 fail.
    for (const QString& value : elements.numbers)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?[0-9]+\\.[0-9]$")).match(value).hasMatch())
            << value.toStdString();
}

TEST(ToolpathSvg, RendersAsAPictureAndAnEmptySketchStillGivesADocument)
{
    // Rendering the scale bar's words needs the fonts of a running application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "ToolpathSvgTest";
    static char* argv[] = {name, nullptr};
    const QGuiApplication application(argc, argv);
    for (const ToolpathSketch& sketch : {pocketsSketch(), ToolpathSketch{}}) {
        const QByteArray svg = ToolpathSvg::write(sketch, JobSummary{});
        EXPECT_EQ(readSvg(svg).error, QString());
        QSvgRenderer renderer(svg);
        ASSERT_TRUE(renderer.isValid());
        EXPECT_GT(renderer.defaultSize().width(), renderer.defaultSize().height());

        QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; starting transparent means the white found below
        // was painted by the document.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // The background covers the whole picture; the toolpath's cuts show in their depths' hues.
        EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::white));
        int coloured = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor pixel = image.pixelColor(x, y);
                // White and greys have equal red and blue and do not count, nor does the origin's
                // cross: #d03030 has red 208 and blue 48.
                coloured += pixel.blue() > pixel.red() + 40 ? 1 : 0;
            }
        }
        if (sketch.isEmpty())
            EXPECT_EQ(coloured, 0);
        else
            EXPECT_GT(coloured, 100);
    }
}

} // namespace
} // namespace quorvel
