/*
 * Turns a job summary's values and warnings into short texts for display. Every measured value
 * passes through one rounding helper, which takes its decimals from the file's units, so the same
 * value reads alike wherever it appears. The fact rows and the warning lines are put together from
 * the smaller formatters here, and nothing is kept between calls: each result depends on the
 * arguments and the translations in use. Absent values become a translated word instead of a bare
 * zero.
 */
#include "gcode/JobSummaryText.h"

#include "base/TranslatedText.h"

#include <cmath>

namespace quorvel {

namespace {

// A micrometre, a ten-thousandth of an inch: what a job file's numbers usually hold.
int decimalsOf(GcodeUnits units)
{
    return units == GcodeUnits::inches ? 4 : 3;
}

// The number rounded to the decimals, without trailing zeros, and with a true minus sign; never
// "−0".
QString number(double value, int decimals, const QLocale& locale)
{
    // Rounded before the text is made, so that a value too small to show is caught by the test for
    // zero: −0.0004 at 3 decimals becomes −0, which equals 0, and reads "0" without a sign.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // Infinity and NaN read as "0" too, so no caller has to test for them.
    if (rounded == 0 || !std::isfinite(rounded)) {
        return locale.toString(0);
    }
    QString text = locale.toString(rounded, 'f', decimals);
    // Zeros are cut only when a decimal point is there, since those of a whole number such as 1200
    // count. With 3 decimals, 12.500 becomes 12.5, and 12.000 becomes "12." and then loses its
    // point as well.
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    // The sign is looked up in the locale, as it need not be a plain hyphen or a single character;
    // only the one at the start is replaced.
    const QString minus = locale.negativeSign();
    if (text.startsWith(minus)) {
        text.replace(0, minus.size(), QChar(0x2212));
    }
    return text;
}

QString none()
{
    return translated("JobSummaryText", "none");
}

QString twoDigits(qint64 value)
{
    // Pads on the left to a width of two: 5 gives "05", 30 stays "30".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString JobSummaryText::unitsName(GcodeUnits units)
{
    return units == GcodeUnits::inches ? translated("JobSummaryText", "in") : translated("JobSummaryText", "mm");
}

QString JobSummaryText::unitsTitle(GcodeUnits units)
{
    return units == GcodeUnits::inches ? translated("JobSummaryText", "Inches")
                                       : translated("JobSummaryText", "Millimetres");
}

QString JobSummaryText::notGcodeReason(NotGcodeReason reason)
{
    // The 64 KiB in both texts repeats GcodeReader::sniffLength by hand; a change there has to be
    // made here and in the translations too.
    return reason == NotGcodeReason::nulByte ? translated("JobSummaryText", "a NUL byte in the first 64 KiB")
                                             : translated("JobSummaryText", "no G or M word in the first 64 KiB");
}

QString JobSummaryText::extents(const Extents& extents, GcodeUnits units, const QLocale& locale)
{
    if (extents.empty) {
        return none();
    }
    const int decimals = decimalsOf(units);
    const auto axis = [&](char letter, double low, double high) {
        const QString name(QLatin1Char{letter});
        // The ends are compared as texts, not as numbers, so a difference below the shown decimals
        // does not make a range: −3.0001 and −3 in millimetres both read "−3".
        const QString lowText = number(low, decimals, locale);
        const QString highText = number(high, decimals, locale);
        // A plane cut at one depth reads "Z −3" rather than "Z −3 to −3".
        if (lowText == highText) {
            return QStringLiteral("%1 %2").arg(name, lowText);
        }
        return translated("JobSummaryText", "%1 %2 to %3").arg(name, lowText, highText);
    };
    const QString separator = QStringLiteral(" \u00B7 ");
    // The unit stands once, after Z, and holds for all three axes.
    return axis('X', extents.low.x, extents.high.x) + separator + axis('Y', extents.low.y, extents.high.y) + separator
        + axis('Z', extents.low.z, extents.high.z) + QLatin1Char(' ') + unitsName(units);
}

QString JobSummaryText::length(double value, GcodeUnits units, const QLocale& locale)
{
    return number(value, decimalsOf(units), locale) + QLatin1Char(' ') + unitsName(units);
}

QString JobSummaryText::tools(const QList<int>& tools)
{
    if (tools.isEmpty()) {
        return none();
    }
    QStringList names;
    for (const int tool : tools) {
        // The number goes in without the locale, so a tool 1200 reads "T1200" with no group
        // separator.
        names << QStringLiteral("T%1").arg(tool);
    }
    return names.join(QStringLiteral(", "));
}

QString JobSummaryText::duration(double seconds, const QLocale& locale)
{
    // Rounded to whole seconds before a form is chosen, so 59.6 becomes 60 and reads "1 min 00 s",
    // never "60 s". Negative and non-finite times become 0, as llround() has no defined result for
    // infinity or NaN.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
    if (whole >= 3600) {
        // From an hour on, seconds are dropped by rounding to the nearest minute before hours are
        // split off, so the minutes cannot show 60: 7185 s gives 120 minutes and reads "2 h 00
        // min".
        const qint64 minutes = (whole + 30) / 60;
        return translated("JobSummaryText", "%1 h %2 min").arg(locale.toString(minutes / 60), twoDigits(minutes % 60));
    }
    if (whole >= 60) {
        return translated("JobSummaryText", "%1 min %2 s").arg(locale.toString(whole / 60), twoDigits(whole % 60));
    }
    return translated("JobSummaryText", "%1 s").arg(locale.toString(whole));
}

QString JobSummaryText::feed(double perMinute, GcodeUnits units, const QLocale& locale)
{
    // 0 is what the summary holds when no feed was found, so it reads as none rather than as a
    // feed.
    if (perMinute <= 0) {
        return none();
    }
    return translated("JobSummaryText", "%1 %2/min")
        .arg(number(perMinute, decimalsOf(units), locale), unitsName(units));
}

QString JobSummaryText::spindleSpeed(double revolutionsPerMinute, const QLocale& locale)
{
    if (revolutionsPerMinute <= 0) {
        return none();
    }
    return translated("JobSummaryText", "%1 rpm").arg(number(revolutionsPerMinute, 1, locale));
}

QList<JobSummaryText::Warning> JobSummaryText::warningList(const GcodeWarnings& warnings, const QLocale& locale)
{
    // The order of the tests below is the order shown and follows WarningKind; a new kind needs
    // its place in both.
    QList<Warning> lines;
    if (warnings.mixedUnits) {
        lines << Warning{WarningKind::mixedUnits,
            translated("JobSummaryText", "Both G20 and G21 occur: every value is shown in the file's first units.")};
    }
    if (warnings.noUnitsWord) {
        lines << Warning{WarningKind::noUnitsWord, translated("JobSummaryText", "No G20 or G21: read as millimetres.")};
    }
    // Without any units word every move comes before one: the line above says it already.
    if (warnings.movesBeforeUnits && !warnings.noUnitsWord) {
        lines << Warning{WarningKind::movesBeforeUnits,
            translated("JobSummaryText", "Moves before the first G20 or G21: read as millimetres.")};
    }
    if (warnings.unknownWordCount > 0) {
        // The count can be larger than the list beside it, which holds just the first few
        // different words. Both go in through a single arg() call, so text from the file is not
        // searched for place markers.
        const QString count = locale.toString(warnings.unknownWordCount);
        lines << Warning{WarningKind::unknownWords,
            warnings.firstUnknownWords.isEmpty()
                ? translated("JobSummaryText", "Unknown words: %1.").arg(count)
                : translated("JobSummaryText", "Unknown words: %1 (first: %2).")
                      .arg(count, warnings.firstUnknownWords.join(QStringLiteral(", ")))};
    }
    if (warnings.unresolvableArcCount > 0) {
        lines << Warning{WarningKind::unresolvableArcs,
            translated("JobSummaryText", "Arcs that do not fit their end points: %1 (drawn as straight lines).")
                .arg(locale.toString(warnings.unresolvableArcCount))};
    }
    if (warnings.movesWithoutFeedCount > 0) {
        lines << Warning{WarningKind::movesWithoutFeed,
            translated("JobSummaryText", "Cutting moves before any F word: %1 (left out of the time estimate).")
                .arg(locale.toString(warnings.movesWithoutFeedCount))};
    }
    if (warnings.overlongLineCount > 0) {
        lines << Warning{WarningKind::overlongLines,
            translated("JobSummaryText", "Overlong lines: %1 (only the start of each was read).")
                .arg(locale.toString(warnings.overlongLineCount))};
    }
    return lines;
}

QStringList JobSummaryText::warnings(const GcodeWarnings& warnings, const QLocale& locale)
{
    QStringList texts;
    // Built from warningList(), so that order and wording cannot drift apart between the two
    // forms.
    for (const Warning& warning : warningList(warnings, locale)) {
        texts << warning.text;
    }
    return texts;
}

QList<JobSummaryText::Fact> JobSummaryText::facts(
    const JobSummary& summary, double rapidMillimetresPerMinute, const QLocale& locale)
{
    // Lengths and feeds are shown in the file's units, but the rapid rate stays in mm/min even for
    // an inch file: estimatedSeconds() converts it itself and must be given millimetres.
    const GcodeUnits units = summary.units;
    // The lowest Z is tested for being there, not for its value, so a job that goes no deeper than
    // 0 reads "0 mm" and only one without any value reads "none".
    return {
        {translated("JobSummaryText", "Units"), unitsTitle(units)},
        {translated("JobSummaryText", "Cutting moves"), extents(summary.cutting, units, locale)},
        {translated("JobSummaryText", "Rapid moves"), extents(summary.rapid, units, locale)},
        {translated("JobSummaryText", "Lowest Z"), summary.lowestZ ? length(*summary.lowestZ, units, locale) : none()},
        {translated("JobSummaryText", "Tools"), tools(summary.tools)},
        {translated("JobSummaryText", "Largest spindle speed"), spindleSpeed(summary.largestSpindleSpeed, locale)},
        {translated("JobSummaryText", "Largest feed"), feed(summary.largestFeed, units, locale)},
        {translated("JobSummaryText", "Lines"), locale.toString(summary.lineCount)},
        {translated("JobSummaryText", "Motion blocks"), locale.toString(summary.motionBlockCount)},
        {translated("JobSummaryText", "Estimated time"),
            translated("JobSummaryText", "%1 (rapid moves at %2 mm/min)")
                .arg(duration(summary.estimatedSeconds(rapidMillimetresPerMinute), locale),
                    number(rapidMillimetresPerMinute, 1, locale))},
    };
}

QString JobSummaryText::commentsTitle()
{
    return translated("JobSummaryText", "Comments");
}

QString JobSummaryText::warningsTitle()
{
    return translated("JobSummaryText", "Warnings");
}

} // namespace quorvel
