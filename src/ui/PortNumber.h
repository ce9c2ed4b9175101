#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// A port typed by the user: an optional "+" or "-", then one or more digits 0-9, nothing else
// (no blanks), with a value from 0 to 65535.
[[nodiscard]] std::optional<quint16> readPortNumber(const QString& text);

} // namespace quorvel
