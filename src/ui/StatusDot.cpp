/*
 * Paints a smoothed circle that fills a square widget of fixed size; a new colour only replaces
 * the stored one and schedules a repaint, which reads it.
 */
#include "ui/StatusDot.h"

#include <QPainter>

namespace quorvel {

StatusDot::StatusDot(const QColor& color, int diameter, QWidget* parent) : QWidget(parent), color_(color)
{
    setObjectName(QStringLiteral("statusDot"));
    setFixedSize(diameter, diameter);
}

void StatusDot::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace quorvel
