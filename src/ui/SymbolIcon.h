#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace quorvel {

// Icons named by their symbol names ("arrow.clockwise"). Each comes from the desktop's icon theme
// when it has a matching symbolic icon, else from the SVG bundled with the program, and is drawn
// in the given colour. Widgets that show one carry its name in the property "symbol", so that
// tests and accessibility tools can tell which icon is on show.
class SymbolIcon {
public:
    static constexpr const char* symbolProperty = "symbol";

    // The freedesktop name matched to a symbol; empty when the theme has no counterpart.
    [[nodiscard]] static QString themeName(const QString& symbol);

    [[nodiscard]] static QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio);
    [[nodiscard]] static QIcon icon(const QString& symbol, const QColor& color);

    // Sets the button's icon and its "symbol" property.
    static void setOn(QAbstractButton& button, const QString& symbol, const QColor& color);
    // A label showing only the icon, size points square.
    [[nodiscard]] static QLabel* label(const QString& symbol, int size, const QColor& color, QWidget* parent = nullptr);
    static void setOn(QLabel& label, const QString& symbol, int size, const QColor& color);
};

} // namespace quorvel
