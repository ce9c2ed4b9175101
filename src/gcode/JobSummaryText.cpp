#include "gcode/JobSummaryText.h"

#include "base/TranslatedText.h"

namespace quorvel {

QString JobSummaryText::unitsName(GcodeUnits units)
{
    return units == GcodeUnits::inches ? translated("JobSummaryText", "in") : translated("JobSummaryText", "mm");
}

QString JobSummaryText::unitsTitle(GcodeUnits units)
{
    return units == GcodeUnits::inches ? translated("JobSummaryText", "Inches")
                                       : translated("JobSummaryText", "Millimetres");
}

QString JobSummaryText::extents(const Extents& extents, GcodeUnits units, const QLocale& locale)
{
    static_cast<void>(extents);
    static_cast<void>(locale);
    return unitsName(units);
}

QString JobSummaryText::length(double value, GcodeUnits units, const QLocale& locale)
{
    return locale.toString(value, 'f', 2) + QLatin1Char(' ') + unitsName(units);
}

QString JobSummaryText::tools(const QList<int>& tools)
{
    static_cast<void>(tools);
    return {};
}

QString JobSummaryText::duration(double seconds, const QLocale& locale)
{
    return locale.toString(seconds, 'f', 0);
}

QStringList JobSummaryText::warnings(const GcodeWarnings& warnings, const QLocale& locale)
{
    static_cast<void>(warnings);
    static_cast<void>(locale);
    return {};
}

} // namespace quorvel
