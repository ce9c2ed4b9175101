#pragma once

#include "gcode/GcodeUnits.h"
#include "gcode/JobSummary.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace quorvel {

// The words of a job summary, the same on the sheet, on the file card and in the terminal: in the
// user's language where the program has handed in its catalogues (base/TranslatedText), numbers in
// the given locale.
class JobSummaryText {
public:
    // "mm", "in".
    [[nodiscard]] static QString unitsName(GcodeUnits units);
    // "Millimetres", "Inches".
    [[nodiscard]] static QString unitsTitle(GcodeUnits units);
    // "X 0 to 120 · Y −5 to 80 · Z −3 to 5 mm"; "none" while empty.
    [[nodiscard]] static QString extents(const Extents& extents, GcodeUnits units, const QLocale& locale);
    // "−3.2 mm".
    [[nodiscard]] static QString length(double value, GcodeUnits units, const QLocale& locale);
    // "T1, T4, T2"; "none".
    [[nodiscard]] static QString tools(const QList<int>& tools);
    // "1 h 05 min", "12 min 30 s", "45 s".
    [[nodiscard]] static QString duration(double seconds, const QLocale& locale);
    // One line per warning, in a fixed order; none for a clean file.
    [[nodiscard]] static QStringList warnings(const GcodeWarnings& warnings, const QLocale& locale);
};

} // namespace quorvel
