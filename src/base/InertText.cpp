/*
 * Replaces or drops risky characters one UTF-16 unit at a time and, for inertText, wraps the
 * result in an isolate pair.
 */
#include "base/InertText.h"

#include "base/FormattingCharacters.h"

namespace quorvel {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;
constexpr char16_t controlPictures = 0x2400;
constexpr char16_t deletePicture = 0x2421;
constexpr char16_t newlinePicture = 0x2424;

} // namespace

QString oneLineText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Every character concerned is in the Basic Multilingual Plane, so surrogates pass untouched.
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit == u'\t') {
            result += QLatin1Char(' ');
        } else if (unit < 0x20) {
            // The pictures stand in the order of the controls, so the unit is the offset: 0x0A
            // gives U+240A.
            result += QChar(char16_t(controlPictures + unit));
        } else if (unit == 0x7F) {
            result += QChar(deletePicture);
        } else if (unit >= 0x80 && unit <= 0x9F) {
            result += QChar(QChar::ReplacementCharacter);
        } else if (unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator) {
            result += QChar(newlinePicture);
        } else if (!isDirectionalFormatting(unit)) {
            // Directional characters are dropped here, isolate marks of the input included. The
            // pair that inertText adds is then the only one, and the text inside cannot close it
            // early.
            result += character;
        }
    }
    return result;
}

QString inertText(const QString& text)
{
    return QChar(firstStrongIsolate) + oneLineText(text) + QChar(popDirectionalIsolate);
}

} // namespace quorvel
