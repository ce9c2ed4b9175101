/*
 * Draws a toolpath sketch from the top and, where there is room, from the side. Painting has two
 * cached stages: arrange splits the widget into panes whose strokes are laid out for their size,
 * and the result is painted into an image that later paint events only copy. Clearing laidOut_
 * redoes both stages, while clearing painted_ redoes only the image. A new sketch, size or
 * thumbnail mode needs the first; a change of palette, font, style or language needs the second.
 */
#include "ui/ToolpathPicture.h"

#include "gcode/JobSummaryText.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>

namespace quorvel {

namespace {

constexpr double padding = 8;
constexpr double gap = 12;
// The top view's share of the room when both views are shown.
constexpr double topShare = 0.6;
constexpr double radius = 8;
constexpr double originArm = 4;

QColor colourOf(const DrawingColour& colour)
{
    return {colour.red, colour.green, colour.blue};
}

} // namespace

ToolpathPicture::ToolpathPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolpathPicture"));
    setAccessibleName(tr("Toolpath"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Gives the empty picture its description before any sketch is set.
    describe();
}

// An equal sketch in the same units returns early and keeps the laid-out strokes and the image.
// The units count as well, since the scale bar and the description depend on them.
void ToolpathPicture::setSketch(const ToolpathSketch& sketch, GcodeUnits units)
{
    if (sketch == sketch_ && units == units_) {
        return;
    }
    sketch_ = sketch;
    units_ = units;
    laidOut_ = false;
    describe();
    update();
}

void ToolpathPicture::setThumbnail(bool thumbnail)
{
    if (thumbnail != thumbnail_) {
        thumbnail_ = thumbnail;
        laidOut_ = false;
        update();
    }
}

// Works from arrange and not from panes_, so the answer fits the current size even before the
// first paint. No strokes are laid out for it.
QList<ToolpathView> ToolpathPicture::views() const
{
    QList<ToolpathView> shown;
    for (const Pane& pane : arrange()) {
        shown.append(pane.view);
    }
    return shown;
}

QSize ToolpathPicture::sizeHint() const
{
    return thumbnail_ ? QSize(56, 42) : QSize(440, 200);
}

QSize ToolpathPicture::minimumSizeHint() const
{
    return thumbnail_ ? QSize(32, 24) : QSize(160, 120);
}

// Splits the area inside the padding into panes, their drawings still empty. At 440 by 200 the
// inside is 424 by 184: the top view gets 0.6 * (424 - 12) = 247.2 of the width and the side view
// the other 164.8, if that is at least sideViewLeast.
QList<ToolpathPicture::Pane> ToolpathPicture::arrange() const
{
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const bool room = !thumbnail_ && !sketch_.isEmpty();
    // Side by side needs an inside at least 1.5 times as wide as it is high; the next case is the
    // same turned upright, with the side view below.
    if (room && inner.width() >= 1.5 * inner.height() && (1 - topShare) * (inner.width() - gap) >= sideViewLeast) {
        const double topWidth = topShare * (inner.width() - gap);
        return {Pane{ToolpathView::top, QRectF(inner.topLeft(), QSizeF(topWidth, inner.height())), {}},
            Pane{ToolpathView::side,
                QRectF(inner.left() + topWidth + gap, inner.top(), inner.width() - topWidth - gap, inner.height()),
                {}}};
    }
    if (room && inner.height() >= 1.5 * inner.width() && (1 - topShare) * (inner.height() - gap) >= sideViewLeast) {
        const double topHeight = topShare * (inner.height() - gap);
        return {Pane{ToolpathView::top, QRectF(inner.topLeft(), QSizeF(inner.width(), topHeight)), {}},
            Pane{ToolpathView::side,
                QRectF(inner.left(), inner.top() + topHeight + gap, inner.width(), inner.height() - topHeight - gap),
                {}}};
    }
    // Thumbnails, empty sketches, nearly square areas and those too small for a side view show the
    // top view alone.
    return {Pane{ToolpathView::top, inner, {}}};
}

void ToolpathPicture::paintEvent(QPaintEvent* /*event*/)
{
    if (!laidOut_) {
        panes_ = arrange();
        for (Pane& pane : panes_) {
            // Each drawing is laid for its pane's size alone, so its coordinates start at the
            // pane's corner; paintPane moves the painter there.
            pane.drawing = ToolpathDrawing::lay(sketch_, pane.view, pane.rect.size(), units_);
        }
        laidOut_ = true;
        // New strokes make the old image stale even when its size still fits, so it is dropped
        // here.
        painted_ = QImage();
    }
    const qreal ratio = devicePixelRatioF();
    // The image is kept in device pixels: 440 by 200 at a ratio of 1.5 makes 660 by 300. A dropped
    // image has size 0 by 0, so it fails the comparison and is painted anew.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (painted_.size() != pixels || painted_.devicePixelRatio() != ratio) {
        // At least one pixel each way, because a QPainter cannot begin on an empty image.
        painted_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that the painter works in the widget's own coordinates.
        painted_.setDevicePixelRatio(ratio);
        painted_.fill(Qt::transparent);
        // This painter ends with the block, before the finished image is drawn onto the widget.
        QPainter painter(&painted_);
        paintPicture(painter);
    }
    QPainter(this).drawImage(QPointF(0, 0), painted_);
}

void ToolpathPicture::paintPicture(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    painter.setPen(QPen(Palette::cardEdge(), 1));
    painter.setBrush(colours.color(QPalette::Base));
    // Half a pixel inwards, so that the edge line, one wide, lies wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // With no moves, only the card is drawn, plus a message at full size; a thumbnail has no room
    // for text.
    if (sketch_.isEmpty()) {
        if (!thumbnail_) {
            painter.setPen(Palette::readable(Palette::secondary(), {colours.color(QPalette::Base)}));
            painter.setFont(fontFor(TextStyle::callout));
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("No moves to draw"));
        }
        return;
    }
    for (const Pane& pane : panes_) {
        paintPane(painter, pane, panes_.size() > 1);
    }
}

void ToolpathPicture::paintPane(QPainter& painter, const Pane& pane, bool captioned) const
{
    const QColor base = palette().color(QPalette::Base);
    const QColor ink = Palette::readable(Palette::secondary(), {base});
    // Saved and restored around each pane, so that the shift to its corner does not add up with
    // the next pane's.
    painter.save();
    painter.translate(pane.rect.topLeft());
    painter.setBrush(Qt::NoBrush);

    QPen rapidPen(Palette::withOpacity(ink, 0.7), 0.8, Qt::DashLine);
    rapidPen.setCosmetic(true);
    // Black is only a start; each cutting stroke sets its own colour below.
    QPen cuttingPen(Qt::black, thumbnail_ ? 1.0 : 1.4);
    cuttingPen.setCosmetic(true);
    cuttingPen.setCapStyle(Qt::RoundCap);
    cuttingPen.setJoinStyle(Qt::RoundJoin);
    // Rapids first, so that the cuts they cross stay on top.
    for (const MoveKind kind : {MoveKind::rapid, MoveKind::cutting}) {
        for (const ToolpathDrawing::Stroke& stroke : pane.drawing.strokes) {
            if (stroke.kind != kind || stroke.points.isEmpty()) {
                continue;
            }
            if (kind == MoveKind::rapid) {
                painter.setPen(rapidPen);
            } else {
                cuttingPen.setColor(colourOf(stroke.colour));
                painter.setPen(cuttingPen);
            }
            // A polyline needs two points to show a line, so a stroke of one point is drawn as a
            // dot.
            if (stroke.points.size() == 1) {
                painter.drawPoint(stroke.points.constFirst());
            } else {
                painter.drawPolyline(stroke.points.constData(), int(stroke.points.size()));
            }
        }
    }

    if (pane.drawing.origin) {
        const QPointF origin = *pane.drawing.origin;
        painter.setPen(QPen(palette().color(QPalette::Text), 1.2));
        painter.drawLine(origin - QPointF(originArm, 0), origin + QPointF(originArm, 0));
        painter.drawLine(origin - QPointF(0, originArm), origin + QPointF(0, originArm));
    }

    // Captions and the scale bar are left out of thumbnails. A caption appears only when there are
    // two views to tell apart.
    if (!thumbnail_) {
        painter.setFont(fontFor(TextStyle::caption));
        painter.setPen(ink);
        if (captioned) {
            painter.drawText(QRectF(QPointF(0, 0), pane.rect.size()), Qt::AlignLeft | Qt::AlignTop,
                pane.view == ToolpathView::top ? tr("Top") : tr("Side"));
        }
        if (const auto& bar = pane.drawing.scaleBar) {
            const QPointF end = bar->start + QPointF(bar->lengthInPicture, 0);
            painter.setPen(QPen(ink, 1.2));
            painter.drawLine(bar->start, end);
            painter.drawLine(bar->start - QPointF(0, 3), bar->start + QPointF(0, 3));
            painter.drawLine(end - QPointF(0, 3), end + QPointF(0, 3));
            //: The scale bar's length: a number and "mm" or "in".
            const QString length = tr("%1 %2").arg(
                QLocale().toString(bar->lengthInUnits, 'g', 6), JobSummaryText::unitsName(bar->units));
            // After the bar's end: its start often lies on the origin's cross.
            const QFontMetricsF metrics(painter.font());
            // Text is placed by its baseline, so it is lowered to centre it on the bar: with an
            // ascent of 10 and a descent of 3, the baseline lies 3.5 below the bar.
            painter.drawText(end + QPointF(6, (metrics.ascent() - metrics.descent()) / 2), length);
        }
    }
    painter.restore();
}

void ToolpathPicture::resizeEvent(QResizeEvent* event)
{
    // The split into panes and the strokes both depend on the size. Qt repaints a resized widget
    // by itself, so no update is asked for.
    laidOut_ = false;
    QWidget::resizeEvent(event);
}

void ToolpathPicture::changeEvent(QEvent* event)
{
    // The scale bar's text, the captions and the description speak the user's language.
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(tr("Toolpath"));
        describe();
    }
    // The light and the dark look, the captions' font: painted anew.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Only the image is dropped; the strokes laid out for this size are kept and painted with
        // the new colours and fonts.
        painted_ = QImage();
        update();
    }
    QWidget::changeEvent(event);
}

// Puts the picture into words for accessibility tools. It has to run whenever the sketch, the
// units or the language change.
void ToolpathPicture::describe()
{
    setAccessibleDescription(sketch_.isEmpty()
            ? tr("No moves to draw")
            //: %1 is the box the moves lie in, such as "X 0 to 120 · Y −5 to 80 · Z −3 to 5 mm".
            : tr("Moves within %1").arg(JobSummaryText::extents(sketch_.extents(), units_, QLocale())));
}

} // namespace quorvel
