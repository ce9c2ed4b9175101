#pragma once

#include <QDateTime>

#include <optional>

namespace quorvel {

// Stored timestamps are seconds, with fraction, since 2001-01-01 00:00:00 UTC.
[[nodiscard]] double secondsSinceReferenceDate(const QDateTime& time);
// Nothing for a value that is not finite or lies outside what QDateTime can hold.
[[nodiscard]] std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

} // namespace quorvel
