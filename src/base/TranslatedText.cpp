/*
 * Looks texts up through a process-wide atomic function pointer, read once per call so a
 * concurrent reset cannot slip between test and use.
 */
#include "base/TranslatedText.h"

#include <atomic>

namespace quorvel {

namespace {

std::atomic<TextLookup> currentLookup{nullptr};

} // namespace

void setTextLookup(TextLookup lookup)
{
    currentLookup.store(lookup);
}

QString translated(const char* context, const char* source)
{
    if (const TextLookup lookup = currentLookup.load()) {
        return lookup(context, source, nullptr, -1);
    }
    return QString::fromUtf8(source);
}

} // namespace quorvel
