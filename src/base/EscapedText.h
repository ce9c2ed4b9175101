#pragma once

#include <QString>

namespace quorvel {

// Text from outside made inert for a terminal or a one-line display: control characters (C0,
// DEL, C1) become \xNN and the bidirectional overrides and isolates (U+202A...U+202E,
// U+2066...U+2069) become \u{NNNN}, in lower-case hexadecimal. Everything else stays as it is.
[[nodiscard]] QString escapedControlCharacters(const QString& text);

} // namespace quorvel
