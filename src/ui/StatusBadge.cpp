/*
 * Draws a status as text on a tinted capsule. Colours are derived from the stored status on
 * request rather than kept, so a change goes through setStatus(), which renews the text and its
 * colour and asks for a repaint.
 */
#include "ui/StatusBadge.h"

#include "ui/Palette.h"
#include "ui/StatusPresentation.h"
#include "ui/TextStyle.h"

#include <QPainter>

namespace quorvel {

namespace {

constexpr double capsuleOpacity = 0.12;

} // namespace

StatusBadge::StatusBadge(ConnectionStatus status, QWidget* parent) : QLabel(parent), status_(status)
{
    setObjectName(QStringLiteral("statusBadge"));
    setTextFormat(Qt::PlainText);
    setFont(fontFor(TextStyle::caption, QFont::DemiBold));
    setContentsMargins(9, 5, 9, 5);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status);
}

void StatusBadge::setStatus(ConnectionStatus status)
{
    // Stored first, because textColor() below works from status_.
    status_ = status;
    const StatusPresentation presentation = StatusPresentation::of(status);
    setText(presentation.text);
    Palette::setTextColor(*this, textColor());
    update();
}

QColor StatusBadge::color() const
{
    return StatusPresentation::of(status_).color;
}

QColor StatusBadge::background() const
{
    // The opaque mix of tint and card, which gives textColor() the colour actually behind the
    // text.
    return Palette::over(Palette::withOpacity(color(), capsuleOpacity), Palette::cardBackground());
}

QColor StatusBadge::textColor() const
{
    return Palette::readable(color(), {background()});
}

void StatusBadge::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own on the same widget; the
        // capsule comes first so that the text lies on top.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(color(), capsuleOpacity));
        // Half a pixel in on each side leaves room for the smoothed edge: 60 by 20 becomes 59 by
        // 19, with an end radius of 9.5.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    QLabel::paintEvent(event);
}

} // namespace quorvel
