#pragma once

#include <QStringList>
#include <QtGlobal>

namespace quorvel {

// What a reader of a job file should look at twice. Plain facts; the programs word them.
struct GcodeWarnings {
    // Both G20 and G21 occur; the summary's numbers are all in its first units.
    bool mixedUnits = false;
    // No G20 or G21 at all: the file was read as millimetres.
    bool noUnitsWord = false;
    // A motion block came before the first G20 or G21 (read as millimetres).
    bool movesBeforeUnits = false;
    // Words the reader does not know (letters it does not read, G and M codes it does not know).
    qint64 unknownWordCount = 0;
    // The first few of them as they stand in the file (the letter in upper case), e.g. "G81",
    // "Q0.5"; each one once.
    QStringList firstUnknownWords;
    // G2/G3 blocks whose centre or radius does not fit their end points; drawn as straight lines.
    qint64 unresolvableArcCount = 0;
    // Cutting moves before any F word: their time is left out of the estimate.
    qint64 movesWithoutFeedCount = 0;
    // Lines longer than the reader keeps; the rest of each was skipped.
    qint64 overlongLineCount = 0;

    static constexpr qsizetype unknownWordsListed = 5;

    bool operator==(const GcodeWarnings&) const = default;
};

} // namespace quorvel
