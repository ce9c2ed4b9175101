#pragma once

#include "gcode/GcodeUnits.h"
#include "gcode/JobInspection.h"
#include "gcode/JobSummary.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace quorvel {

// The words of a job summary, the same on the sheet, on the file card and in the terminal: in the
// user's language where the program has handed in its catalogues (base/TranslatedText), numbers in
// the given locale.
class JobSummaryText {
public:
    // The warnings in the order they are shown.
    enum class WarningKind {
        mixedUnits,
        noUnitsWord,
        movesBeforeUnits,
        unknownWords,
        unresolvableArcs,
        movesWithoutFeed,
        overlongLines,
    };
    struct Warning {
        WarningKind kind = WarningKind::mixedUnits;
        QString text;

        bool operator==(const Warning&) const = default;
    };
    // One row of the summary's facts: what it is, and its value.
    struct Fact {
        QString label;
        QString value;

        bool operator==(const Fact&) const = default;
    };

    // "mm", "in".
    [[nodiscard]] static QString unitsName(GcodeUnits units);
    // "Millimetres", "Inches".
    [[nodiscard]] static QString unitsTitle(GcodeUnits units);
    // "a NUL byte in the first 64 KiB", "no G or M word in the first 64 KiB".
    [[nodiscard]] static QString notGcodeReason(NotGcodeReason reason);
    // "X 0 to 120 · Y −5 to 80 · Z −3 to 5 mm"; "none" while empty.
    [[nodiscard]] static QString extents(const Extents& extents, GcodeUnits units, const QLocale& locale);
    // "−3.2 mm".
    [[nodiscard]] static QString length(double value, GcodeUnits units, const QLocale& locale);
    // "T1, T4, T2"; "none".
    [[nodiscard]] static QString tools(const QList<int>& tools);
    // "1 h 05 min", "12 min 30 s", "45 s".
    [[nodiscard]] static QString duration(double seconds, const QLocale& locale);
    // "800 mm/min"; "none" for 0.
    [[nodiscard]] static QString feed(double perMinute, GcodeUnits units, const QLocale& locale);
    // "12000 rpm"; "none" for 0.
    [[nodiscard]] static QString spindleSpeed(double revolutionsPerMinute, const QLocale& locale);
    // One line per warning, in a fixed order; none for a clean file.
    [[nodiscard]] static QStringList warnings(const GcodeWarnings& warnings, const QLocale& locale);
    // The same lines, each with what it warns of.
    [[nodiscard]] static QList<Warning> warningList(const GcodeWarnings& warnings, const QLocale& locale);
    // The rows of the summary: units, cutting and rapid extents, lowest Z, tools, largest S and F,
    // lines, motion blocks and the estimated time with rapid moves at the given rate.
    [[nodiscard]] static QList<Fact> facts(
        const JobSummary& summary, double rapidMillimetresPerMinute, const QLocale& locale);
    // "Comments".
    [[nodiscard]] static QString commentsTitle();
    // "Warnings".
    [[nodiscard]] static QString warningsTitle();
};

} // namespace quorvel
