/*
 * Strokes an unfilled rounded outline and hands the painter back in the state it came in.
 */
#include "ui/FocusRing.h"

#include "ui/Palette.h"

#include <QPainter>

namespace quorvel {

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::readable(Palette::accent()), 2));
    // Half of the 2-wide stroke falls outside its path, so the path moves in by 1.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace quorvel
