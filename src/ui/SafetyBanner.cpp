/*
 * Shows a fixed statement beside a shield icon on a rounded, green-tinted panel. The constructor
 * lays out the icon and texts, and paintEvent draws the panel behind them.
 */
#include "ui/SafetyBanner.h"

#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Shared by the painted fill and the icon's contrast calculation, so that the icon is judged
// against the tint really drawn.
constexpr double bannerFillOpacity = 0.08;

} // namespace

SafetyBanner::SafetyBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("safetyBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    const int iconSize = QFontMetrics(fontFor(TextStyle::title2)).height();
    // The icon lies on the tint, not on the bare window, so its green is made readable against the
    // tint flattened over the window colour, the first of surfaces().
    row->addWidget(SymbolIcon::label(QStringLiteral("shield.checkered"), iconSize,
                       Palette::readable(Palette::green(),
                           {Palette::over(Palette::withOpacity(Palette::green(), bannerFillOpacity),
                               Palette::surfaces().front())})),
        0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makeLabel(tr("Upload only"), TextStyle::headline));
    QLabel* statement
        = makeLabel(tr("Quorvel never opens, selects or starts a job and contains no motion-control commands."),
            TextStyle::body, Palette::secondary());
    statement->setWordWrap(true);
    texts->addWidget(statement);
    row->addLayout(texts, 1);
}

void SafetyBanner::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::green(), 0.22), 1));
    painter.setBrush(Palette::withOpacity(Palette::green(), bannerFillOpacity));
    // A 1-pixel pen is centred on its path. Inset by half a pixel, the outline of a 200-pixel-wide
    // banner runs from 0.5 to 199.5 and its stroke fills 0 to 200, unclipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace quorvel
