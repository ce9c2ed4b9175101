/*
 * Supplies fixed and palette-based colours and adjusts them until they stand out from their
 * backgrounds. A contrast ratio comes from linearising the channels, weighting them into a
 * luminance and comparing two of these; reaching() repeats that while mixing a colour towards
 * black or white. The application palette is read anew on each call, so a changed theme takes
 * effect the next time a colour is asked for.
 */
#include "ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Undoes the sRGB curve for a channel from 0 to 1: a straight line near black, a power above it.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// A share of 0 gives from and 1 gives to. Alpha is not mixed: the result is opaque.
QColor mix(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](double a, double b) { return static_cast<float>(a + (b - a) * share); };
    QColor result;
    result.setRgbF(
        channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()), channel(from.blueF(), to.blueF()));
    return result;
}

double worstContrast(const QColor& color, const QList<QColor>& backgrounds)
{
    // The highest ratio there is, white against black: (1 + 0.05) / (0 + 0.05).
    double worst = 21.0;
    for (const QColor& background : backgrounds) {
        worst = std::min(worst, Palette::contrast(color, background));
    }
    return worst;
}

} // namespace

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
    return {0xc9, 0x9a, 0x00};
}

QColor Palette::secondary()
{
    const QPalette palette = QApplication::palette();
    // The placeholder colour may be translucent, so it is flattened on the window colour before
    // its contrast is measured.
    return readable(over(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Window)));
}

QList<QColor> Palette::surfaces()
{
    const QPalette palette = QApplication::palette();
    return {palette.color(QPalette::Window), palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)};
}

QColor Palette::cardBackground()
{
    return QApplication::palette().color(QPalette::AlternateBase);
}

QColor Palette::cardEdge()
{
    const QPalette palette = QApplication::palette();
    return reaching(palette.color(QPalette::Midlight), {palette.color(QPalette::Window)}, minimumEdgeContrast);
}

QColor Palette::reaching(const QColor& color, const QList<QColor>& backgrounds, double ratio)
{
    // With nothing to compare against, the colour keeps even its alpha.
    if (backgrounds.isEmpty()) {
        return color;
    }
    // Luminance ignores alpha, so a translucent colour is first painted over the first background;
    // the order of the list matters here.
    QColor opaque = over(color, backgrounds.front());
    if (worstContrast(opaque, backgrounds) >= ratio) {
        return opaque;
    }
    double backgroundLuminance = 0;
    for (const QColor& background : backgrounds) {
        backgroundLuminance += luminance(background) / static_cast<double>(backgrounds.size());
    }
    // Towards black on light backgrounds, towards white on dark ones, in small steps so that the
    // hue stays recognisable.
    const QColor target = backgroundLuminance > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor adjusted = opaque;
    // Each step mixes from the starting colour, so the shares don't compound. Mid-grey #808080 on
    // white has about 3.9:1; for 4.5 the loop stops at step 4, 8% towards black, with about
    // 4.56:1. Step 50 is pure black or white, the result even where the ratio stays out of reach.
    for (int step = 1; step <= 50 && worstContrast(adjusted, backgrounds) < ratio; ++step) {
        adjusted = mix(opaque, target, step / 50.0);
    }
    return adjusted;
}

double Palette::contrast(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The order of the arguments doesn't matter, and equal colours give 1. The added 0.05 also
    // keeps the divisor above zero for black.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor Palette::over(const QColor& top, const QColor& bottom)
{
    QColor result = mix(bottom, top, top.alphaF());
    result.setAlphaF(1.0F);
    return result;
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
