#include "ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace quorvel {

QColor Palette::accent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

QColor Palette::blue()
{
    return {0x1f, 0x6f, 0xeb};
}

QColor Palette::green()
{
    return {0x2d, 0xa4, 0x4e};
}

QColor Palette::orange()
{
    return {0xf0, 0x8c, 0x00};
}

QColor Palette::red()
{
    return {0xe0, 0x36, 0x3b};
}

QColor Palette::yellow()
{
    // Darker than a pure yellow so that the badge text stays readable on light backgrounds.
    return {0xc9, 0x9a, 0x00};
}

QColor Palette::secondary()
{
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QColor Palette::withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void Palette::setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

} // namespace quorvel
