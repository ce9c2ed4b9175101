/*
 * Builds the toolpath picture as SVG text in one byte array, to which each helper appends its part
 * in document order. write() has the sketch laid out twice, from above and from the front, and
 * appendView() wraps each layout in a group shifted to its place, so positions inside a group are
 * the view's own. SVG paints later elements over earlier ones, so the order of the calls decides
 * what stays visible.
 */
#include "gcode/ToolpathSvg.h"

#include "gcode/JobSummaryText.h"
#include "gcode/ToolpathDrawing.h"

#include <QString>

namespace quorvel {
namespace {

// Each view's size in the document; the side view stands to the right of the top view.
constexpr double viewWidth = 480;
constexpr double viewHeight = 360;
constexpr double viewGap = 16;
constexpr double originArm = 5;
// Serves both as the height of the end ticks and as the gap between the bar and its label.
constexpr double scaleBarTick = 4;

// One decimal, with a point whatever the locale. A value such as -0.04 rounds to "-0.0", which is
// written as "0.0".
void appendNumber(QByteArray& svg, double value)
{
    QByteArray number = QByteArray::number(value, 'f', 1);
    if (number == "-0.0")
        number = "0.0";
    svg += number;
}

void appendPoint(QByteArray& svg, QPointF point)
{
    appendNumber(svg, point.x());
    svg += ',';
    appendNumber(svg, point.y());
}

// Packs the channels into one number: 0, 0, 255 gives "ff", padded to "#0000ff". A channel above
// 255 would carry into its neighbour.
QByteArray colourName(const DrawingColour& colour)
{
    return QByteArray::number(colour.red * 0x10000 + colour.green * 0x100 + colour.blue, 16)
        .rightJustified(6, '0')
        .prepend('#');
}

void appendStroke(QByteArray& svg, const ToolpathDrawing::Stroke& stroke)
{
    svg += "<polyline fill=\"none\" stroke=\"" + colourName(stroke.colour) + '"';
    if (stroke.kind == MoveKind::rapid)
        svg += " stroke-width=\"0.8\" stroke-dasharray=\"4 3\"";
    else
        svg += " stroke-width=\"1.5\"";
    svg += " points=\"";
    for (qsizetype i = 0; i < stroke.points.size(); ++i) {
        if (i > 0)
            svg += ' ';
        appendPoint(svg, stroke.points.at(i));
    }
    svg += "\"/>\n";
}

void appendOrigin(QByteArray& svg, QPointF origin)
{
    svg += "<path fill=\"none\" stroke=\"#d03030\" stroke-width=\"1.2\" d=\"M";
    appendPoint(svg, origin - QPointF(originArm, 0));
    svg += " H";
    appendNumber(svg, origin.x() + originArm);
    svg += " M";
    appendPoint(svg, origin - QPointF(0, originArm));
    svg += " V";
    appendNumber(svg, origin.y() + originArm);
    svg += "\"/>\n";
}

// One line runs down the left tick, along the bar and up the right tick; y grows downwards, so
// subtracting the tick points it up.
void appendScaleBar(QByteArray& svg, const ToolpathDrawing::ScaleBar& bar)
{
    const QPointF end = bar.start + QPointF(bar.lengthInPicture, 0);
    svg += "<path fill=\"none\" stroke=\"#303030\" stroke-width=\"1.2\" d=\"M";
    appendPoint(svg, bar.start - QPointF(0, scaleBarTick));
    svg += " V";
    appendNumber(svg, bar.start.y());
    svg += " H";
    appendNumber(svg, end.x());
    svg += " V";
    appendNumber(svg, end.y() - scaleBarTick);
    svg += "\"/>\n<text font-family=\"sans-serif\" font-size=\"11\" fill=\"#303030\" x=\"";
    appendNumber(svg, end.x() + scaleBarTick);
    svg += "\" y=\"";
    appendNumber(svg, bar.start.y());
    svg += "\">";
    // Twelve significant digits without trailing zeros: 0.2 reads "0.2" and 100 reads "100".
    const QString label
        = QString::number(bar.lengthInUnits, 'g', 12) + QLatin1Char(' ') + JobSummaryText::unitsName(bar.units);
    svg += label.toHtmlEscaped().toUtf8();
    svg += "</text>\n";
}

void appendView(QByteArray& svg, const ToolpathDrawing& drawing, double left)
{
    svg += "<g transform=\"translate(";
    appendNumber(svg, left);
    svg += ",0)\">\n<rect fill=\"none\" stroke=\"#c8c8c8\" x=\"0.5\" y=\"0.5\" width=\"";
    // The outline is one unit wide and centred on its edge: from 0.5 to 479.5 it covers 0 to 480,
    // just inside the view.
    appendNumber(svg, drawing.size.width() - 1);
    svg += "\" height=\"";
    appendNumber(svg, drawing.size.height() - 1);
    svg += "\"/>\n<g stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    // Rapid moves under the cuts, so that the cuts stay whole where both cross.
    for (const MoveKind kind : {MoveKind::rapid, MoveKind::cutting}) {
        for (const ToolpathDrawing::Stroke& stroke : drawing.strokes) {
            if (stroke.kind == kind)
                appendStroke(svg, stroke);
        }
    }
    svg += "</g>\n";
    if (drawing.origin)
        appendOrigin(svg, *drawing.origin);
    if (drawing.scaleBar)
        appendScaleBar(svg, *drawing.scaleBar);
    svg += "</g>\n";
}

} // namespace

QByteArray ToolpathSvg::write(const ToolpathSketch& sketch, const JobSummary& summary)
{
    const QSizeF viewSize(viewWidth, viewHeight);
    // 2 * 480 + 16 = 976; the side view starts at 496.
    const double width = 2 * viewWidth + viewGap;
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    appendNumber(svg, width);
    svg += "\" height=\"";
    appendNumber(svg, viewHeight);
    svg += "\" viewBox=\"0 0 ";
    appendNumber(svg, width);
    svg += ' ';
    appendNumber(svg, viewHeight);
    svg += "\">\n<rect fill=\"#ffffff\" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\"/>\n";
    appendView(svg, ToolpathDrawing::lay(sketch, ToolpathView::top, viewSize, summary.units), 0);
    appendView(svg, ToolpathDrawing::lay(sketch, ToolpathView::side, viewSize, summary.units), viewWidth + viewGap);
    svg += "</svg>\n";
    return svg;
}

} // namespace quorvel
