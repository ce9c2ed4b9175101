/*
 * Checks the texts made from a job's figures: durations, extents, lengths, rates, tool lists,
 * warnings and the list of facts. The inputs are filled in by hand, without reading any G-code,
 * and each returned text is compared with the whole expected string, so a changed word, separator
 * or rounding fails.
 */
#include "gcode/JobSummaryText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

// The C locale writes 12000 without grouping and German writes 1.234,5, so text that ignores the
// locale passed to it fails under one of them.
const QLocale english = QLocale::c();
const QLocale german(QLocale::German, QLocale::Germany);

TEST(JobSummaryText, DurationsRoundToTheSecondAndDropTheSecondsPastAnHour)
{
    // The total is rounded before it is split: 59.6 carries to 60 s and reads as a full minute,
    // while 3599.4 becomes 3599 s and stays below the hour form. 3929 s is 1 h 5 min 29 s and
    // loses its 29 s. Negative and NaN input reads as zero.
    const std::pair<double, const char*> cases[] = {
        {0, "0 s"},
        {-4, "0 s"},
        {std::numeric_limits<double>::quiet_NaN(), "0 s"},
        {45, "45 s"},
        {59.6, "1 min 00 s"},
        {750, "12 min 30 s"},
        {3599.4, "59 min 59 s"},
        {3600, "1 h 00 min"},
        {3929, "1 h 05 min"},
        // 1 h 59 min 30 s is closer to two hours than to 1 h 59 min.
        {7170, "2 h 00 min"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(JobSummaryText::duration(seconds, english), QString::fromUtf8(text)) << seconds;
    }
}

TEST(JobSummaryText, ExtentsAndLengthsInTheLocalesNumbers)
{
    Extents box;
    box.include(Point3{0, -5, -3});
    box.include(Point3{120, 80.25, 5});
    // Millimetres drop the fourth decimal of 2.0004 and inches keep it, so this box is written in
    // both units.
    Extents plane;
    plane.include(Point3{-0.00001, 1.5, -2});
    plane.include(Point3{2.0004, 1.5, -2});
    struct Case {
        QString text;
        const char* expected;
    };
    // Only the numbers follow the locale; "to" and "none" do not. The escapes are a middle dot and
    // the minus sign U+2212, so a plain hyphen before a negative number fails.
    const Case cases[] = {
        {JobSummaryText::extents(box, GcodeUnits::millimetres, english),
            "X 0 to 120 \u00B7 Y \u22125 to 80.25 \u00B7 Z \u22123 to 5 mm"},
        {JobSummaryText::extents(box, GcodeUnits::millimetres, german),
            "X 0 to 120 \u00B7 Y \u22125 to 80,25 \u00B7 Z \u22123 to 5 mm"},
        // A value that rounds to zero is no "−0"; one depth is one number.
        {JobSummaryText::extents(plane, GcodeUnits::millimetres, english), "X 0 to 2 \u00B7 Y 1.5 \u00B7 Z \u22122 mm"},
        {JobSummaryText::extents(plane, GcodeUnits::inches, english), "X 0 to 2.0004 \u00B7 Y 1.5 \u00B7 Z \u22122 in"},
        {JobSummaryText::extents(Extents{}, GcodeUnits::millimetres, english), "none"},
        {JobSummaryText::length(-3.2, GcodeUnits::millimetres, german), "\u22123,2 mm"},
        {JobSummaryText::length(1234.5, GcodeUnits::millimetres, german), "1.234,5 mm"},
        {JobSummaryText::feed(800, GcodeUnits::millimetres, english), "800 mm/min"},
        {JobSummaryText::feed(0, GcodeUnits::inches, english), "none"},
        {JobSummaryText::spindleSpeed(12000, english), "12000 rpm"},
        {JobSummaryText::tools({1, 4, 2}), "T1, T4, T2"},
        {JobSummaryText::tools({}), "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
    }
}

TEST(JobSummaryText, EachWarningHasOneLineInAFixedOrder)
{
    EXPECT_EQ(JobSummaryText::warnings(GcodeWarnings{}, english), QStringList());

    // noUnitsWord stays false here, because its line replaces the one about moves before units, as
    // the second set of warnings below shows.
    GcodeWarnings all;
    all.mixedUnits = true;
    all.movesBeforeUnits = true;
    all.unknownWordCount = 1200;
    all.firstUnknownWords = QStringList{"G64", "Q0.5"};
    all.unresolvableArcCount = 2;
    all.movesWithoutFeedCount = 3;
    all.overlongLineCount = 1;
    const QList<JobSummaryText::Warning> lines = JobSummaryText::warningList(all, german);
    using Kind = JobSummaryText::WarningKind;
    const QList<JobSummaryText::Warning> expected{
        {Kind::mixedUnits, "Both G20 and G21 occur: every value is shown in the file's first units."},
        {Kind::movesBeforeUnits, "Moves before the first G20 or G21: read as millimetres."},
        {Kind::unknownWords, "Unknown words: 1.200 (first: G64, Q0.5)."},
        {Kind::unresolvableArcs, "Arcs that do not fit their end points: 2 (drawn as straight lines)."},
        {Kind::movesWithoutFeed, "Cutting moves before any F word: 3 (left out of the time estimate)."},
        {Kind::overlongLines, "Overlong lines: 1 (only the start of each was read)."},
    };
    // Must stop the test on a mismatch, as the loop reads expected at every index of lines.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype at = 0; at < lines.size(); ++at) {
        EXPECT_EQ(lines.at(at), expected.at(at)) << at;
    }

    GcodeWarnings noUnits;
    noUnits.noUnitsWord = true;
    noUnits.movesBeforeUnits = true;
    // No first words are listed, so the line ends after the count.
    noUnits.unknownWordCount = 4;
    EXPECT_EQ(JobSummaryText::warnings(noUnits, english),
        (QStringList{"No G20 or G21: read as millimetres.", "Unknown words: 4."}));
}

TEST(JobSummaryText, FactsNameTheEstimatesRapidRate)
{
    JobSummary summary;
    summary.units = GcodeUnits::inches;
    summary.cutting.include(Point3{0, 0, -0.125});
    summary.cutting.include(Point3{4, 2, 0});
    summary.lowestZ = -0.125;
    summary.tools = {3};
    summary.largestSpindleSpeed = 18000;
    summary.largestFeed = 40;
    summary.lineCount = 12;
    summary.motionBlockCount = 9;
    // One minute of cutting and one of rapids make the 2 min 00 s. The rate is still named in
    // mm/min although the file is in inches.
    summary.cuttingMinutes = 1;
    // 5000 mm/min is 196.85 in/min: 196.85 in take another minute.
    summary.rapidLength = 5000 / millimetresPerInch;

    QStringList rows;
    // Joining the rows into one list also checks their order and number. The rapid extents are
    // never filled, hence "none" despite a rapid length.
    for (const JobSummaryText::Fact& fact : JobSummaryText::facts(summary, 5000, english)) {
        rows << fact.label + QStringLiteral(": ") + fact.value;
    }
    EXPECT_EQ(rows,
        (QStringList{
            "Units: Inches",
            QString::fromUtf8("Cutting moves: X 0 to 4 \u00B7 Y 0 to 2 \u00B7 Z \u22120.125 to 0 in"),
            "Rapid moves: none",
            QString::fromUtf8("Lowest Z: \u22120.125 in"),
            "Tools: T3",
            "Largest spindle speed: 18000 rpm",
            "Largest feed: 40 in/min",
            "Lines: 12",
            "Motion blocks: 9",
            "Estimated time: 2 min 00 s (rapid moves at 5000 mm/min)",
        }));
}

} // namespace
} // namespace quorvel
