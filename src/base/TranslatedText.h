#pragma once

#include <QString>

namespace quorvel {

// The texts of the layers below the model (errors, notices) are written in English, each under the
// context of its catalogue entry; lupdate reads translated(...) like QCoreApplication::translate.
// These layers may not reach the application object, so the program that shows them in the user's
// language hands in the catalogues' lookup once. Until then, and in programs that never do (the
// command line), a text stays as written.
using TextLookup = QString (*)(const char* context, const char* source, const char* disambiguation, int n);

// Safe to call while other threads look texts up; nullptr restores the written texts.
void setTextLookup(TextLookup lookup);

// The text in the user's language, or as written.
[[nodiscard]] QString translated(const char* context, const char* source);

} // namespace quorvel
