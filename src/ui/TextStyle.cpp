/*
 * Derives fonts from the application font by a factor for each style, and makes labels with them.
 * Fonts are computed at each call, so one already set on a widget does not follow a later change.
 */
#include "ui/TextStyle.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

namespace quorvel {

namespace {

// A font set in pixels reports a point size of -1, so its pixel size is scaled instead. At 10
// points, title2 gives 14.5.
QFont scaled(double factor)
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    return font;
}

} // namespace

QFont fontFor(TextStyle style)
{
    switch (style) {
    case TextStyle::title2:
        return scaled(1.45);
    case TextStyle::title3:
        return scaled(1.25);
    case TextStyle::headline: {
        QFont font = scaled(1.0);
        font.setBold(true);
        return font;
    }
    case TextStyle::callout:
        return scaled(0.95);
    case TextStyle::caption:
        return scaled(0.85);
    case TextStyle::body:
        break;
    }
    return scaled(1.0);
}

QFont fontFor(TextStyle style, QFont::Weight weight)
{
    QFont font = fontFor(style);
    // Replaces the style's own weight, including the bold of headline.
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(TextStyle style)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(fontFor(style).pointSizeF());
    return font;
}

QFont systemFont(double size, QFont::Weight weight)
{
    // Size 13 gives the application font's own size, 26 twice that.
    QFont font = scaled(size / 13.0);
    font.setWeight(weight);
    return font;
}

QLabel* makeLabel(const QString& text, TextStyle style, const std::optional<QColor>& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so that markup in it is never interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(fontFor(style));
    if (color) {
        Palette::setTextColor(*label, *color);
    }
    return label;
}

} // namespace quorvel
