/*
 * Walks the text by code point rather than by UTF-16 unit, so a character outside the Basic
 * Multilingual Plane is copied whole.
 */
#include "base/EscapedText.h"

#include "base/FormattingCharacters.h"

#include <QList>

namespace quorvel {

QString escapedControlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        if (isControlCharacter(codePoint)) {
            // Two digits, padded with a zero: a line feed (0x0A) becomes \x0a.
            result += QStringLiteral("\\x%1").arg(uint(codePoint), 2, 16, QLatin1Char('0'));
        } else if (isDirectionalFormatting(codePoint)) {
            result += QStringLiteral("\\u{%1}").arg(uint(codePoint), 4, 16, QLatin1Char('0'));
        } else {
            result += QString::fromUcs4(&codePoint, 1);
        }
    }
    return result;
}

} // namespace quorvel
