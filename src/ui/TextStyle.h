#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace quorvel {

// The text styles of the windows, as scalings of the application font.
enum class TextStyle { title2, title3, headline, callout, caption, body };

[[nodiscard]] QFont fontFor(TextStyle style);
// The same style at another weight (the semibold titles and badges).
[[nodiscard]] QFont fontFor(TextStyle style, QFont::Weight weight);
// The system's fixed-width font at the point size of the style (addresses, paths).
[[nodiscard]] QFont monospacedFont(TextStyle style);
// The application font at a point size scaled from a base of 13, the size the layout was drawn for.
[[nodiscard]] QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

// A label for text of any origin: always plain text, never rich text.
[[nodiscard]] QLabel* makeLabel(
    const QString& text, TextStyle style, const std::optional<QColor>& color = {}, QWidget* parent = nullptr);

} // namespace quorvel
