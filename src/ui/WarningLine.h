#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace quorvel {

// A warning line: the triangle and the text, wrapped, in the colour. The text label is named
// objectName + "Text".
[[nodiscard]] QWidget* makeWarningLine(const QString& objectName, const QString& text, const QColor& ink);

} // namespace quorvel
