/*
 * Reads a port in one pass over the text and gives nothing at the first character or value that
 * breaks the rules.
 */
#include "ui/PortNumber.h"

#include <limits>

namespace quorvel {

std::optional<quint16> readPortNumber(const QString& text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        index = 1;
    }
    // Catches both the empty text and a lone sign.
    if (index == text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (character.unicode() - u'0');
        // Stop early so that a long run of digits cannot overflow.
        if (value > std::numeric_limits<quint16>::max()) {
            return std::nullopt;
        }
    }
    // A minus is accepted before zero only: "-0" gives 0, "-1" gives nothing. Leading zeros do no
    // harm: "0080" gives 80.
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

} // namespace quorvel
