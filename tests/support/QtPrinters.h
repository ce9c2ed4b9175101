#pragma once

// GoogleTest printers for Qt's text types, so that a failing comparison shows the text and not
// the bytes of the objects. Every test file includes this header; the printers live in Qt's
// namespace (the global one), where argument-dependent lookup finds them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>

namespace quorvel::testing {

// "text" with quotes, backslashes and control characters escaped, as a C string literal would have
// them; bytes of 0x80 and above stay as they are when `utf8`, else they are written as \xNN.
inline void printQuoted(const QByteArray& bytes, bool utf8, std::ostream* out)
{
    *out << '"';
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            *out << '\\' << character;
        } else if (character == '\n') {
            *out << "\\n";
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            *out << escaped;
        } else {
            *out << character;
        }
    }
    *out << '"';
}

} // namespace quorvel::testing

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString& text, std::ostream* out)
{
    quorvel::testing::printQuoted(text.toUtf8(), true, out);
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    quorvel::testing::printQuoted(bytes, false, out);
}

QT_BEGIN_NAMESPACE

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (qsizetype index = 0; index < texts.size(); ++index) {
        *out << (index == 0 ? " " : ", ");
        PrintTo(texts.at(index), out);
    }
    *out << (texts.isEmpty() ? "}" : " }");
}
QT_END_NAMESPACE
