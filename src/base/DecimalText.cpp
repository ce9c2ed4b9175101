/*
 * Reads a whole text as a signed 64-bit decimal number; a stray character or a value out of range
 * gives nothing, not a partial result.
 */
#include "base/DecimalText.h"

#include <limits>

namespace quorvel {

std::optional<qint64> parseDecimal(QStringView text, SignRule signs)
{
    bool negative = false;
    if (!text.isEmpty() && signs != SignRule::none) {
        if (text.front() == u'+') {
            text = text.sliced(1);
        } else if (text.front() == u'-' && signs == SignRule::plusOrMinus) {
            negative = true;
            text = text.sliced(1);
        }
    }
    // Catches a lone sign as well as an empty text.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Accumulated as a magnitude so that the most negative value still fits.
    const quint64 limit
        = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (const QChar character : text) {
        if (character < u'0' || character > u'9') {
            return std::nullopt;
        }
        const auto digit = quint64(character.unicode() - u'0');
        // Tested before multiplying, so the magnitude never passes the limit: after
        // 922337203685477580 a positive number may still take a 7 but not an 8.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // The lowest value is returned directly, as its magnitude does not fit in a qint64 to be
        // negated.
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    return qint64(magnitude);
}

} // namespace quorvel
