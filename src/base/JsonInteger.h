#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// A JSON number with an integral value that fits a qint64; nothing for any other value
// (strings, fractions, NaN, infinities, numbers beyond 64 bits).
[[nodiscard]] std::optional<qint64> jsonInteger(const QJsonValue& value);

// The same, further limited to first...last.
[[nodiscard]] std::optional<qint64> jsonInteger(const QJsonValue& value, qint64 first, qint64 last);

} // namespace quorvel
