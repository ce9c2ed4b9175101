#pragma once

namespace quorvel {

// The characters that text from outside must not carry to a screen or a terminal as they are.

// C0, DEL and C1: they move the cursor, end lines or start escape sequences.
[[nodiscard]] constexpr bool isControlCharacter(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Embeddings, overrides and isolates (U+202A...U+202E, U+2066...U+2069): they reorder the text
// around them on the screen, so a name could show another name.
[[nodiscard]] constexpr bool isDirectionalFormatting(char32_t codePoint)
{
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

} // namespace quorvel
