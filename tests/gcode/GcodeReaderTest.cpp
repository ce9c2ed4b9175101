#include "gcode/GcodeReader.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <numbers>

using namespace quorvel;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double near = 1e-6;

JobSummary summaryOf(QByteArrayView bytes)
{
    const JobInspection inspection = GcodeReader::read(bytes);
    EXPECT_TRUE(inspection.summary.has_value()) << bytes.toByteArray().constData();
    return inspection.summary.value_or(JobSummary{});
}

void expectExtents(const Extents& extents, const Point3& low, const Point3& high)
{
    ASSERT_FALSE(extents.empty);
    EXPECT_NEAR(extents.low.x, low.x, near);
    EXPECT_NEAR(extents.low.y, low.y, near);
    EXPECT_NEAR(extents.low.z, low.z, near);
    EXPECT_NEAR(extents.high.x, high.x, near);
    EXPECT_NEAR(extents.high.y, high.y, near);
    EXPECT_NEAR(extents.high.z, high.z, near);
}

// One rule per fixture; the extents and times beside each were worked out by hand.
struct Fixture {
    const char* name;
    const char* gcode;
    Point3 cuttingLow;
    Point3 cuttingHigh;
    double cuttingMinutes;
    double rapidLength;
};

const Fixture fixtures[] = {
    // Centre (0,0), r 10, clockwise from (10,0) through (0,-10) to (-10,0): half of 20π at F100.
    // The rapid comes from the assumed start, so only its end is in the rapid extents.
    {"xy clockwise by centre", "G21 G90\nG0 X10 Y0\nG1 F100\nG2 X-10 Y0 I-10 J0\n", {-10, -10, 0}, {10, 0, 0},
        10 * pi / 100, 10},
    {"xy counter-clockwise by centre", "G21\nG0 X10 Y0\nG3 X-10 Y0 I-10 F100\n", {-10, 0, 0}, {10, 10, 0},
        10 * pi / 100, 10},
    // A quarter from (10,0) to (0,10) around (0,0): 5π long, no axis crossed inside it.
    {"xy counter-clockwise by radius", "G21\nG0 X10 Y0\nG3 X0 Y10 R10 F100\n", {0, 0, 0}, {10, 10, 0}, 5 * pi / 100,
        10},
    // R < 0: the long way, 270° around (10,10), through (20,10) and (10,20).
    {"xy counter-clockwise by negative radius", "G21\nG0 X10 Y0\nG3 X0 Y10 R-10 F100\n", {0, 0, 0}, {20, 20, 0},
        15 * pi / 100, 10},
    // Clockwise the short way from (10,0) to (0,10) turns around (10,10), through nothing.
    {"xy clockwise by radius", "G21\nG0 X10 Y0\nG2 X0 Y10 R10 F100\n", {0, 0, 0}, {10, 10, 0}, 5 * pi / 100, 10},
    // Seen from +Y, Z points right and X up: clockwise from X10 to X-10 around the origin passes
    // Z+10, counter-clockwise Z-10.
    {"zx clockwise", "G21 G18\nG0 X10 Z0\nG2 X-10 Z0 I-10 K0 F100\n", {-10, 0, 0}, {10, 0, 10}, 10 * pi / 100, 10},
    {"zx counter-clockwise", "G21 G18\nG0 X10 Z0\nG3 X-10 Z0 I-10 F100\n", {-10, 0, -10}, {10, 0, 0}, 10 * pi / 100,
        10},
    // Seen from +X, Y points right and Z up: clockwise from Y10 to Y-10 passes Z-10.
    {"yz clockwise", "G21 G19\nG0 Y10 Z0\nG2 Y-10 Z0 J-10 F100\n", {0, -10, -10}, {0, 10, 0}, 10 * pi / 100, 10},
    {"yz counter-clockwise", "G21 G19\nG0 Y10 Z0\nG3 Y-10 Z0 J-10 F100\n", {0, -10, 0}, {0, 10, 10}, 10 * pi / 100, 10},
    // End equal to start with a centre: the whole circle, 20π.
    {"full circle", "G21\nG0 X10 Y0\nG2 I-10 F100\n", {-10, -10, 0}, {10, 10, 0}, 20 * pi / 100, 10},
    // One turn while Z goes down 5: sqrt((20π)² + 5²).
    {"helix", "G21\nG0 X10 Y0 Z0\nG3 X10 Y0 Z-5 I-10 J0 F100\n", {-10, -10, -5}, {10, 10, 0},
        std::hypot(20 * pi, 5) / 100, 10},
    // From (1,1,1) by +10 X, +5 Y, -2 Z: 17 at F100; the rapid's sqrt(3) from the assumed start.
    {"relative moves", "G21 G90\nG0 X1 Y1 Z1\nG91 G1 X10 F100\nY5\nZ-2\n", {1, 1, -1}, {11, 6, 1}, 0.17,
        std::sqrt(3.0)},
    // 0.1 down and 1 along at 10 in/min; the rapid to (1,1) is sqrt(2) in.
    {"inch file", "G20\nG0 X1 Y1\nG1 Z-0.1 F10\nX2\n", {1, 1, -0.1}, {2, 1, -0.1}, 0.11, std::sqrt(2.0)},
    // X1 inch is 25.4 mm, F10 in/min 254 mm/min: 15.4 mm at 254.
    {"mixed units", "G21\nG0 X10\nG20 G1 X1 F10\n", {10, 0, 0}, {25.4, 0, 0}, 15.4 / 254, 10},
    // The rapid read as millimetres before G20: 25.4 mm is 1 in; then 1 in at 1 in/min.
    {"moves before units", "G0 X25.4\nG20\nG1 X2 F1\n", {1, 0, 0}, {2, 0, 0}, 1, 1},
    // Centre 3 from the start, 7 from the end: drawn and timed as a straight 10.
    {"unresolvable arc", "G21 G0 X0 Y0\nG2 X10 Y0 I3 J0 F100\n", {0, 0, 0}, {10, 0, 0}, 0.1, 0},
    // Words split by blanks and in lower case, numbers in every form.
    {"blanks and case", "g21\ng0 x 0 y0\ng1 x  +1.5 y - 2. z-.25 f 60\n", {0, -2, -0.25}, {1.5, 0, -0.25},
        std::sqrt(1.5 * 1.5 + 4 + 0.0625) / 60, 0},
    // % lines and line numbers are no words; CR LF; the last line without its line feed counts.
    {"percent and line numbers", "%\r\nN10 G21 G0 X1\r\nN20 G1 X2 F60\r\nN30 X3", {1, 0, 0}, {3, 0, 0}, 2.0 / 60, 1},
    // Nothing after M30 is a move.
    {"program end", "G21 G0 X1\nG1 X2 F60\nM30\nG1 X100\n", {1, 0, 0}, {2, 0, 0}, 1.0 / 60, 1},
};

void PrintTo(const Fixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

class FixtureTest : public ::testing::TestWithParam<Fixture> { };

TEST_P(FixtureTest, ExtentsAndTimeAsWorkedOut)
{
    const Fixture& fixture = GetParam();
    SCOPED_TRACE(fixture.name);
    const JobSummary summary = summaryOf(fixture.gcode);
    expectExtents(summary.cutting, fixture.cuttingLow, fixture.cuttingHigh);
    EXPECT_NEAR(summary.cuttingMinutes, fixture.cuttingMinutes, near);
    EXPECT_NEAR(summary.rapidLength, fixture.rapidLength, near);
}

TEST_P(FixtureTest, PiecesOfAnySizeReadAsOne)
{
    const Fixture& fixture = GetParam();
    const QByteArray bytes(fixture.gcode);
    const JobInspection whole = GcodeReader::read(bytes);
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7)}) {
        ToolpathSketch sketch;
        GcodeReader reader(&sketch);
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            ASSERT_TRUE(reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))));
        }
        EXPECT_EQ(reader.finish(), whole.summary) << fixture.name << " in pieces of " << piece;
        EXPECT_EQ(sketch, whole.sketch) << fixture.name << " in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FixtureTest, ::testing::ValuesIn(fixtures));

TEST(GcodeReaderTest, EstimateAddsRapidsAtTheRateInTheFilesUnits)
{
    const JobSummary summary = summaryOf("G20\nG0 X1 Y1\nG1 Z-0.1 F10\nX2\n");
    EXPECT_EQ(summary.units, GcodeUnits::inches);
    // 0.11 min cutting; sqrt(2) in of rapids at 5000 mm/min = 196.85 in/min.
    EXPECT_NEAR(summary.estimatedSeconds(5000), 0.11 * 60 + std::sqrt(2.0) / (5000 / 25.4) * 60, near);
    ASSERT_TRUE(summary.lowestZ.has_value());
    EXPECT_NEAR(*summary.lowestZ, -0.1, near);
    EXPECT_EQ(summary.motionBlockCount, 3);
    EXPECT_EQ(summary.lineCount, 4);
    EXPECT_EQ(summary.largestFeed, 10);
}

TEST(GcodeReaderTest, CuttingBeforeAnyFeedIsLeftOutOfTheTime)
{
    // 10 without a feed, then 10 at F100; rapids never need one.
    const JobSummary summary = summaryOf("G21\nG0 X5\nG1 X10\nG2 X10 Y0 I-5\nG1 X20 F100\nG0 X0\n");
    EXPECT_EQ(summary.warnings.movesWithoutFeedCount, 2);
    EXPECT_NEAR(summary.cuttingMinutes, 0.1, near);
    EXPECT_NEAR(summary.rapidLength, 25, near);
}

TEST(GcodeReaderTest, UnitsWarnings)
{
    const JobSummary none = summaryOf("G0 X5\nG1 X6 F100\n");
    EXPECT_TRUE(none.warnings.noUnitsWord);
    EXPECT_TRUE(none.warnings.movesBeforeUnits);
    EXPECT_FALSE(none.warnings.mixedUnits);
    EXPECT_EQ(none.units, GcodeUnits::millimetres);

    const JobInspection lateInspection = GcodeReader::read("G0 X25.4\nG20\nG1 X2 F1\n");
    const JobSummary late = lateInspection.summary.value();
    // The rapid read as millimetres is drawn in inches with the rest.
    EXPECT_NEAR(lateInspection.sketch.extents().low.x, 0, near);
    EXPECT_NEAR(lateInspection.sketch.extents().high.x, 2, near);
    EXPECT_NEAR(lateInspection.sketch.paths().front().points.back().x, 1, near);
    EXPECT_EQ(late.units, GcodeUnits::inches);
    EXPECT_TRUE(late.warnings.movesBeforeUnits);
    EXPECT_FALSE(late.warnings.noUnitsWord);
    EXPECT_FALSE(late.warnings.mixedUnits);

    const JobInspection mixedInspection = GcodeReader::read("G21\nG0 X10\nG20 G1 X1 F10\nG21\n");
    const JobSummary mixed = mixedInspection.summary.value();
    // The sketch is in the summary's units too.
    EXPECT_NEAR(mixedInspection.sketch.extents().high.x, 25.4, near);
    EXPECT_EQ(mixed.units, GcodeUnits::millimetres);
    EXPECT_TRUE(mixed.warnings.mixedUnits);
    EXPECT_FALSE(mixed.warnings.movesBeforeUnits);
    EXPECT_NEAR(mixed.largestFeed, 254, near);

    const JobSummary clean = summaryOf("G21 G90\nG0 X1\n");
    EXPECT_EQ(clean.warnings, GcodeWarnings{});
}

TEST(GcodeReaderTest, ToolsInTheOrderTheyChange)
{
    // T picks, M6 changes (in the same block or later); a change to the tool already in is no
    // new entry.
    EXPECT_EQ(summaryOf("G21\nT1 M6\nT2\nG0 X1\nM6\nT2 M6\nT1 M6 S12000 M3\nS8000\n").tools, QList<int>({1, 2, 1}));
    // Without any M6 the T words are the changes.
    EXPECT_EQ(summaryOf("G21\nT3\nT4\nT4\nT3\n").tools, QList<int>({3, 4, 3}));
    EXPECT_EQ(summaryOf("G21\nT1 M6 S12000 M3\nS8000 M5\n").largestSpindleSpeed, 12000);
}

TEST(GcodeReaderTest, UnknownWordsCountedAndTheFirstListedOnce)
{
    const JobSummary summary
        = summaryOf("G21\nG81 X1 Y1 Z-2 R1 F50\nX2\nG80\nA45 G64.1\nQ0.5 g81 B1 C2\nG91.1 M3 M98\n");
    EXPECT_EQ(summary.warnings.unknownWordCount, 9);
    EXPECT_EQ(summary.warnings.firstUnknownWords, QStringList({"G81", "A45", "G64.1", "Q0.5", "B1"}));
    // The drilling cycle's positions are not drawn as moves.
    EXPECT_TRUE(summary.cutting.empty);
    EXPECT_EQ(summary.motionBlockCount, 0);

    // Letters without a number, and numbers no machine means, are no moves either.
    const JobSummary wrong = summaryOf("G21\nG0 X99999999999999 Y1\nG0 Z X-.\n");
    EXPECT_EQ(wrong.warnings.firstUnknownWords, QStringList({"X1e+14", "Z", "X-."}));
    expectExtents(wrong.rapid, {0, 1, 0}, {0, 1, 0});
}

TEST(GcodeReaderTest, UnresolvableArcsAreCountedAndDrawnStraight)
{
    const char* arcs[] = {
        "G21 G0 X0 Y0\nG2 X10 Y0 I3 J0 F100\n", // the radii differ: 3 and 7
        "G21 G0 X0 Y0\nG2 X10 Y0 R2 F100\n",    // R shorter than half the chord
        "G21 G0 X0 Y0\nG3 X10 Y0 F100\n",       // neither centre nor radius
        "G21 G0 X0 Y0\nG3 X0 Y0 R5 F100\n",     // R cannot say a full circle
    };
    for (const char* arc : arcs) {
        ToolpathSketch sketch;
        GcodeReader reader(&sketch);
        reader.feed(arc);
        const auto summary = reader.finish();
        ASSERT_TRUE(summary) << arc;
        EXPECT_EQ(summary->warnings.unresolvableArcCount, 1) << arc;
        ASSERT_EQ(sketch.paths().size(), 2U) << arc;
        EXPECT_EQ(sketch.paths().back().points.size(), 2U) << arc;
    }
    // Radii that differ by a CAM post's rounding are one arc.
    EXPECT_EQ(summaryOf("G21 G0 X10 Y0\nG2 X-10.001 Y0 I-10 F100\n").warnings.unresolvableArcCount, 0);
}

TEST(GcodeReaderTest, ArcsReachTheSketchInShortPiecesEndingAtTheEnd)
{
    const JobInspection inspection = GcodeReader::read("G21\nG0 X10 Y0\nG3 X-10 Y0 I-10 F100\n");
    ASSERT_EQ(inspection.sketch.paths().size(), 2U);
    const auto& points = inspection.sketch.paths().back().points;
    // 180° in pieces of 5°.
    ASSERT_EQ(points.size(), 37U);
    EXPECT_EQ(points.front(), (Point3{10, 0, 0}));
    EXPECT_EQ(points.back(), (Point3{-10, 0, 0}));
    for (const Point3& point : points) {
        EXPECT_NEAR(std::hypot(point.x, point.y), 10, near);
        EXPECT_GE(point.y, -near);
    }
}

TEST(GcodeReaderTest, FirstCommentsOfBothKinds)
{
    const QByteArray text = "( Made by Bench CAM 4 )\n; post: Mill 1  \n()\n;\nG21 G0 X1 ; to the start (safe)\n"
                            "(caf\xc3\xa9 \xff)\n(fifth)(sixth)\n";
    const JobSummary summary = summaryOf(text);
    EXPECT_EQ(summary.firstComments,
        QStringList({"Made by Bench CAM 4", "post: Mill 1", "to the start (safe)",
            QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd"), "fifth"}));
    EXPECT_EQ(summary.warnings.unknownWordCount, 0);

    const JobSummary longOne = summaryOf("G21 (" + QByteArray(500, 'x') + ")\n");
    ASSERT_EQ(longOne.firstComments.size(), 1);
    EXPECT_EQ(longOne.firstComments.front().size(), JobSummary::commentLengthKept);
}

TEST(GcodeReaderTest, OverlongLineHasItsRestSkipped)
{
    const QByteArray bytes = "G21\nG0 X1 (" + QByteArray(GcodeLexer::lineLimit, 'x') + ") X99\nG0 X2\n";
    const JobSummary summary = summaryOf(bytes);
    EXPECT_EQ(summary.warnings.overlongLineCount, 1);
    EXPECT_EQ(summary.lineCount, 3);
    expectExtents(summary.rapid, {1, 0, 0}, {2, 0, 0});
}

TEST(GcodeReaderTest, NotGcode)
{
    const std::pair<QByteArray, NotGcodeReason> notGcode[] = {
        {QByteArray("G21\nG0 X1\0\n", 11), NotGcodeReason::nulByte},
        {QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\0G0",
             12),
            NotGcodeReason::nulByte}, // binary junk
        {"Dear machinist,\nplease mill the part.\nX1 Y2\n", NotGcodeReason::noMachineWord},
        {"(G1 X1)\n; M3\n", NotGcodeReason::noMachineWord}, // only in comments
        {"", NotGcodeReason::noMachineWord},
    };
    for (const auto& [bytes, reason] : notGcode) {
        const JobInspection inspection = GcodeReader::read(bytes);
        EXPECT_FALSE(inspection.isGcode()) << bytes.constData();
        EXPECT_EQ(inspection.notGcodeReason, reason) << bytes.constData();
        EXPECT_TRUE(inspection.sketch.isEmpty());
    }

    // Beyond the first sniffLength bytes a G word is too late, and feeding stops there.
    GcodeReader late;
    EXPECT_FALSE(late.feed(QByteArray(GcodeReader::sniffLength, '\n') + "G0 X1\n"));
    EXPECT_FALSE(late.finish());
    // A NUL after them is no longer looked for.
    GcodeReader early;
    EXPECT_TRUE(early.feed("G21\n" + QByteArray(GcodeReader::sniffLength, ' ')));
    EXPECT_TRUE(early.feed(QByteArray("\0\n", 2)));
    EXPECT_TRUE(early.finish());
}

TEST(GcodeReaderTest, MachineWordAcrossTheSniffedBoundaryCountsInAnyPieces)
{
    // The G stands in the sniffed part, its number just after it.
    const QByteArray bytes = QByteArray(GcodeReader::sniffLength - 1, '\n') + "G0 X1\n";
    GcodeReader reader;
    EXPECT_TRUE(reader.feed(QByteArrayView(bytes).first(GcodeReader::sniffLength)));
    EXPECT_TRUE(reader.feed(QByteArrayView(bytes).sliced(GcodeReader::sniffLength)));
    const auto summary = reader.finish();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary, GcodeReader::read(bytes).summary);
    EXPECT_EQ(summary->motionBlockCount, 1);
}

TEST(GcodeReaderTest, ExtentsHoldOnlyWhatTheFileStates)
{
    // The first rapid states Z only: X and Y stay out of the rapid extents until stated (and
    // then read as the assumed 0 for the axis never stated).
    const JobSummary summary = summaryOf("G21\nG0 Z5\nG0 X10 Y20\nG1 Z-1 F100\n");
    expectExtents(summary.rapid, {10, 20, 5}, {10, 20, 5});
    expectExtents(summary.cutting, {10, 20, -1}, {10, 20, 5});
    EXPECT_EQ(summary.lowestZ, -1);
    // A home move forgets where the tool is.
    const JobSummary homed = summaryOf("G21\nG0 X5 Y5\nG28\nG0 X1\n");
    expectExtents(homed.rapid, {1, 5, 0}, {5, 5, 0});
}

} // namespace
