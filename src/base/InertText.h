#pragma once

#include <QString>

namespace quorvel {

// Text from outside (machine names and models, file names, update feed texts) made inert for a
// one-line display: it cannot reorder the text around it, nor be reordered from inside, nor break
// the line.
//
// oneLineText: the directional formatting characters (embeddings, overrides, isolates:
// U+202A...U+202E, U+2066...U+2069) are removed; C0 controls and DEL show as their control
// pictures (U+2400...U+2421, a line feed as "␊"), a tab as a space, C1 controls as U+FFFD and the
// line and paragraph separators as "␤". Everything else stays as it is.
[[nodiscard]] QString oneLineText(const QString& text);

// oneLineText isolated from its surroundings: between FIRST STRONG ISOLATE (U+2068) and POP
// DIRECTIONAL ISOLATE (U+2069), so that a right-to-left name keeps its own order and leaves the
// order of the text around it alone.
[[nodiscard]] QString inertText(const QString& text);

} // namespace quorvel
