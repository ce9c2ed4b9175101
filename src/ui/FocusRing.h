#pragma once

#include <QRectF>

class QPainter;

namespace quorvel {

// The mark of keyboard focus on controls that draw themselves: a 2-point ring in the palette's
// highlight colour just inside rect.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);

} // namespace quorvel
