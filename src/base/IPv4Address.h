#pragma once

#include <QString>

namespace quorvel {

// Four "."-separated parts, each a number from 0 to 255 written exactly as its decimal value:
// digits only, 1 to 3 of them, no sign, no blank, no leading zero except "0" itself.
[[nodiscard]] bool isDottedDecimalIPv4(const QString& text);

} // namespace quorvel
