#include "base/JsonInteger.h"

namespace quorvel {

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // toInteger answers its default for anything not integral within 64 bits; only a real
    // value comes back the same for two different defaults.
    const qint64 reading = value.toInteger(0);
    if (reading != value.toInteger(1)) {
        return std::nullopt;
    }
    return reading;
}

std::optional<qint64> jsonInteger(const QJsonValue& value, qint64 first, qint64 last)
{
    const auto reading = jsonInteger(value);
    if (!reading || *reading < first || *reading > last) {
        return std::nullopt;
    }
    return reading;
}

} // namespace quorvel
