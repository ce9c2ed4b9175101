#pragma once

#include <QColor>

class QWidget;

namespace quorvel {

// The named colours of the windows. Status colours are fixed so that a badge means the same on
// every desktop; accent and secondary follow the user's palette.
struct Palette {
    [[nodiscard]] static QColor accent();
    [[nodiscard]] static QColor blue();
    [[nodiscard]] static QColor green();
    [[nodiscard]] static QColor orange();
    [[nodiscard]] static QColor red();
    [[nodiscard]] static QColor yellow();
    // Text of lesser importance: the palette's placeholder text colour.
    [[nodiscard]] static QColor secondary();

    // color with its alpha set to opacity (0...1).
    [[nodiscard]] static QColor withOpacity(QColor color, double opacity);
    // Gives the widget's text (WindowText and Text roles) the colour.
    static void setTextColor(QWidget& widget, const QColor& color);
};

} // namespace quorvel
