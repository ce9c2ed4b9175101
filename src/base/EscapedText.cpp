#include "base/EscapedText.h"

#include <QList>

namespace quorvel {

namespace {

bool isControl(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// They reorder the text around them on the screen, so a name could show another name.
bool isDirectionalFormatting(char32_t codePoint)
{
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

} // namespace

QString escapedControlCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        if (isControl(codePoint)) {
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
