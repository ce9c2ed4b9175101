#include "base/PortNumber.h"

#include <limits>

namespace quorvel {

std::optional<quint16> parsePort(QStringView text, PortSyntax syntax)
{
    // parseDecimal refuses what overflows, so a long run of digits cannot wrap into range.
    const std::optional<qint64> value = parseDecimal(text, syntax.signs);
    if (!value || *value < syntax.lowest || *value > std::numeric_limits<quint16>::max()) {
        return std::nullopt;
    }
    return static_cast<quint16>(*value);
}

} // namespace quorvel
