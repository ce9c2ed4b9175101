#pragma once

#include <QString>

#include <optional>

namespace quorvel::CncCapability {

// The file type that the machine names in its answer to the capability query: the letters and
// digits of the first "ftype = value" (blanks or tabs around "="; case-sensitive), else nothing.
[[nodiscard]] std::optional<QString> fileType(const QString& text);

} // namespace quorvel::CncCapability
