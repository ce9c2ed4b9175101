#pragma once

#include <QColor>
#include <QList>

class QWidget;

namespace quorvel {

// The named colours of the windows. Status colours are fixed hues so that a badge means the same
// on every desktop; accent and secondary follow the user's palette. A colour that draws text or an
// icon goes through readable(), which darkens or lightens it just enough to stand out 4.5:1 from
// what lies behind it, in a light palette as in a dark one.
struct Palette {
    static constexpr double minimumContrast = 4.5;
    // What an edge that shows where a control or a card ends needs against what lies around it.
    static constexpr double minimumEdgeContrast = 3.0;

    [[nodiscard]] static QColor accent();
    [[nodiscard]] static QColor blue();
    [[nodiscard]] static QColor green();
    [[nodiscard]] static QColor orange();
    [[nodiscard]] static QColor red();
    [[nodiscard]] static QColor yellow();
    // Text of lesser importance: the palette's placeholder text colour, made readable on every surface.
    [[nodiscard]] static QColor secondary();

    // The backgrounds text is drawn on: the window, the lists and the cards.
    [[nodiscard]] static QList<QColor> surfaces();
    // The fill of the cards.
    [[nodiscard]] static QColor cardBackground();
    // The outline of the cards: the palette's light shade, deepened or lightened until it stands
    // out minimumEdgeContrast from the window, in a dark palette as in a light one.
    [[nodiscard]] static QColor cardEdge();

    // color as close to itself as it can stay while reaching minimumContrast on each background.
    [[nodiscard]] static QColor readable(const QColor& color, const QList<QColor>& backgrounds)
    {
        return reaching(color, backgrounds, minimumContrast);
    }
    // color as close to itself as it can stay while reaching the ratio on each background.
    [[nodiscard]] static QColor reaching(const QColor& color, const QList<QColor>& backgrounds, double ratio);
    [[nodiscard]] static QColor readable(const QColor& color) { return readable(color, surfaces()); }

    // The contrast ratio of two opaque colours, 1 to 21.
    [[nodiscard]] static double contrast(const QColor& first, const QColor& second);
    // top (with its alpha) painted over an opaque bottom.
    [[nodiscard]] static QColor over(const QColor& top, const QColor& bottom);

    // color with its alpha set to opacity (0...1).
    [[nodiscard]] static QColor withOpacity(QColor color, double opacity);
    // Gives the widget's text (WindowText and Text roles) the colour.
    static void setTextColor(QWidget& widget, const QColor& color);
};

} // namespace quorvel
