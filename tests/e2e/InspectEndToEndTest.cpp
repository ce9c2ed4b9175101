/*
 * Runs quorvel-cli's inspect command as a separate process and checks its exit code, standard
 * output and standard error against values worked out by hand. The fixtures are read by path from
 * a folder named at compile time, and files meant to fail are written to a JobFileFolder by the
 * test that needs them. Text output is compared character by character, JSON output is split into
 * lines and parsed, and pictures are read through an XML parser. Across the tests the exit code is
 * 0 when every file was reported, 1 when some file could not be, and 2 when the arguments
 * themselves were refused.
 */
#include "support/CliProcess.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// The fixtures' values, worked out by hand:
// bench-router.nc cuts 6 mm at F100 (3.6 s), 30 and 40 mm at F600 (3 s, 4 s) and a quarter of a
// circle of radius 10 at F600 (15.708 mm, 1.571 s); its rapid moves are 5 + 14.142 + 6 + 78.102 =
// 103.245 mm long, 1.239 s at 5000 mm/min and 6.195 s at 1000 mm/min.
// inch-plate.GCODE starts at the origin, cuts 0.6 in at F10 (3.6 s) and 2 in at F20 (6 s); its 0.5 in of rapid moves
// take 0.152 s at 5000 mm/min (196.85 in/min).
QString fixture(const char* name)
{
    // The macro has to expand to a string literal, since it is joined to "/" at compile time. The
    // tests also expect this same path back in the output, exactly as it was passed.
    return QStringLiteral(QUORVEL_INSPECT_FIXTURES "/") + QLatin1String(name);
}

// Parses one line of --json output. A line that does not parse is recorded as a failure and yields
// an empty object, so the caller carries on and its own comparisons fail too. EXPECT is used
// because a fatal assertion cannot return from a function that has a result.
QJsonObject jsonLine(const QString& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return document.object();
}

QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray array;
    for (const double value : values) {
        array.append(value);
    }
    return array;
}

QJsonObject box(std::initializer_list<double> low, std::initializer_list<double> high)
{
    return QJsonObject{{QStringLiteral("min"), numbers(low)}, {QStringLiteral("max"), numbers(high)}};
}

// The root element's name, or what made the document not well-formed.
QString svgRoot(const QByteArray& bytes)
{
    // Reads to the end even after the root is found, because an error further down, such as an
    // unclosed element, only shows once the parser gets there. An error also makes atEnd() true,
    // so broken input cannot loop forever. The error text takes the place of the name, so a
    // comparison with "svg" fails and prints the reason.
    QXmlStreamReader reader(bytes);
    QString root;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && root.isEmpty()) {
            root = reader.name().toString();
        }
    }
    return reader.hasError() ? reader.errorString() : root;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A file that does not open fails here without stopping the test; the empty bytes that follow
    // then fail in svgRoot as well, since an empty document is not well-formed.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(InspectEndToEnd, TheSummaryForPeopleHoldsTheWorkedOutValues)
{
    const QString router = fixture("bench-router.nc");
    // The extension is in capitals, so a successful run also shows that its case does not matter.
    const QString plate = fixture("inch-plate.GCODE");

    const CliResult result = runCli({QStringLiteral("inspect"), router, plate});

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError, QString());
    // One comparison of the whole text pins the column widths, the blank line between two files
    // and the order of the arguments. It also pins what is left out: the second file has no
    // Comments section, and a range with equal ends prints one number, as in "Y 0". The times are
    // rounded sums: 12.171 + 1.239 = 13.41 gives 13 s, and 9.6 + 0.152 = 9.752 gives 10 s.
    EXPECT_EQ(result.standardOutput,
        router
            + QString::fromUtf8("\n"
                                "  Units:                 Millimetres\n"
                                "  Cutting moves:         X 10 to 50 \u00B7 Y 10 to 60 \u00B7 Z \u22121 to 5 mm\n"
                                "  Rapid moves:           X 0 to 50 \u00B7 Y 0 to 60 \u00B7 Z \u22121 to 5 mm\n"
                                "  Lowest Z:              \u22121 mm\n"
                                "  Tools:                 T1\n"
                                "  Largest spindle speed: 12000 rpm\n"
                                "  Largest feed:          600 mm/min\n"
                                "  Lines:                 16\n"
                                "  Motion blocks:         8\n"
                                "  Estimated time:        13 s (rapid moves at 5000 mm/min)\n"
                                "  Comments:\n"
                                "    Bench Router job\n"
                                "    Made by Test CAM 2.1\n"
                                "\n")
            + plate
            + QString::fromUtf8("\n"
                                "  Units:                 Inches\n"
                                "  Cutting moves:         X 0 to 2 \u00B7 Y 0 \u00B7 Z \u22120.1 to 0.5 in\n"
                                "  Rapid moves:           X 0 \u00B7 Y 0 \u00B7 Z 0 to 0.5 in\n"
                                "  Lowest Z:              \u22120.1 in\n"
                                "  Tools:                 none\n"
                                "  Largest spindle speed: none\n"
                                "  Largest feed:          20 in/min\n"
                                "  Lines:                 6\n"
                                "  Motion blocks:         4\n"
                                "  Estimated time:        10 s (rapid moves at 5000 mm/min)\n"));
}

TEST(InspectEndToEnd, JsonLinesCarryTheNumbersAndTheRapidRate)
{
    const QString router = fixture("bench-router.nc");
    const QString plate = fixture("inch-plate.GCODE");

    const CliResult result
        = runCli({QStringLiteral("inspect"), router, plate, QStringLiteral("--json"), QStringLiteral("--rapid=1000")});

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // The output ends in a newline, which would otherwise add an empty last entry to the list.
    const QStringList lines = result.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fatal, because the lines are taken by index below.
    ASSERT_EQ(lines.size(), 2) << result.standardOutput.toStdString();
    // Not const: take() removes the estimated time, which needs a tolerance, so that everything
    // left can be compared exactly.
    QJsonObject first = jsonLine(lines.at(0));
    // 12.171 s of cutting and 6.195 s of rapid moves.
    EXPECT_NEAR(first.take(QStringLiteral("estimatedSeconds")).toDouble(), 18.365, 0.002);
    // Comparing the whole object also fails on a key too many or too few. A default QJsonValue is
    // null, so "svg" and "error" have to be present with null rather than be absent. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(first,
        (QJsonObject{
            {"file", router},
            {"units", "mm"},
            {"cuttingExtents", box({10, 10, -1}, {50, 60, 5})},
            {"rapidExtents", box({0, 0, -1}, {50, 60, 5})},
            {"lowestZ", -1},
            {"tools", QJsonArray{1}},
            {"largestSpindleSpeed", 12000},
            {"largestFeed", 600},
            {"lines", 16},
            {"motionBlocks", 8},
            {"comments", QJsonArray{"Bench Router job", "Made by Test CAM 2.1"}},
            {"warnings", QJsonArray()},
            {"svg", QJsonValue()},
            {"error", QJsonValue()},
        }));
    // The numbers stay in the file's own unit, so these extents are inches, while the rapid rate
    // given on the command line is in mm/min: 1000 / 25.4 = 39.37 in/min.
    const QJsonObject second = jsonLine(lines.at(1));
    EXPECT_EQ(second.value("units"), QJsonValue("in"));
    EXPECT_EQ(second.value("cuttingExtents"), box({0, 0, -0.1}, {2, 0, 0.5}));
    // An absent key would read as undefined, which does not equal null, so this also checks that
    // the key is written.
    EXPECT_EQ(second.value("largestSpindleSpeed"), QJsonValue());
    // 9.6 s of cutting and 0.5 in at 39.37 in/min.
    EXPECT_NEAR(second.value("estimatedSeconds").toDouble(), 10.362, 0.002);
}

TEST(InspectEndToEnd, FilesThatAreNotGcodeOrNoJobFilesFailWhileTheOthersAreReported)
{
    const JobFileFolder folder;
    // The length is given because a plain C string would end at the NUL and leave only "G0 X1",
    // which reads as G-code. It counts 6 bytes up to the newline, the NUL, the 0x89 byte and the 3
    // letters: 11.
    folder.write(QStringLiteral("photo.nc"), QByteArray("G0 X1\n\0\x89PNG", 11));
    folder.write(QStringLiteral("notes.nc"), "Buy more end mills.\n");
    folder.write(QStringLiteral("part.txt"), "G0 X1\n");
    folder.write(QStringLiteral("loose.nc"), "G0 X1\nG1 X2 F100\n");
    // The order matters, since both outputs are checked by index into this list. missing.nc is
    // deliberately never written, and the one good file comes last to show that the failures
    // before it do not end the run.
    const QStringList files{folder.filePath("photo.nc"), folder.filePath("notes.nc"), folder.filePath("part.txt"),
        folder.filePath("missing.nc"), folder.filePath("loose.nc")};

    const CliResult text = runCli(QStringList{QStringLiteral("inspect")} + files);

    EXPECT_EQ(text.exitCode, 1);
    const QStringList errors = text.standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four errors for five files: the warning about loose.nc belongs to its report on standard
    // output and adds no line here.
    ASSERT_EQ(errors.size(), 4) << text.standardError.toStdString();
    EXPECT_EQ(errors.at(0), "quorvel-cli: " + files.at(0) + ": not G-code: a NUL byte in the first 64 KiB");
    EXPECT_EQ(errors.at(1), "quorvel-cli: " + files.at(1) + ": not G-code: no G or M word in the first 64 KiB");
    EXPECT_TRUE(errors.at(2).startsWith("quorvel-cli: " + files.at(2) + ": The .txt extension is not supported."))
        << errors.at(2).toStdString();
    // Only the prefix is checked, so the wording of the reason for a missing file is left open.
    EXPECT_TRUE(errors.at(3).startsWith("quorvel-cli: " + files.at(3) + ": ")) << errors.at(3).toStdString();
    // The file that is G-code is reported whole, its missing units among the warnings.
    EXPECT_TRUE(text.standardOutput.startsWith(files.at(4) + "\n  Units:")) << text.standardOutput.toStdString();
    EXPECT_TRUE(text.standardOutput.contains("  Warnings:\n    No G20 or G21: read as millimetres.\n"))
        << text.standardOutput.toStdString();

    const CliResult json = runCli(QStringList{QStringLiteral("inspect"), QStringLiteral("--json")} + files);

    EXPECT_EQ(json.exitCode, 1);
    const QStringList lines = json.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // In JSON a failed file gets a line of its own in its place, so there are as many lines as
    // arguments, whereas the text report on standard output begins with the good file.
    ASSERT_EQ(lines.size(), files.size()) << json.standardOutput.toStdString();
    // A failed file's object holds these two keys and nothing else, unlike a reported file, which
    // carries all its keys with "error" set to null.
    EXPECT_EQ(jsonLine(lines.at(0)),
        (QJsonObject{{"file", files.at(0)}, {"error", "not G-code: a NUL byte in the first 64 KiB"}}));
    const QJsonObject loose = jsonLine(lines.at(4));
    EXPECT_EQ(loose.value("error"), QJsonValue());
    EXPECT_TRUE(loose.value("warnings")
                    .toArray()
                    .contains(QJsonObject{{"kind", "noUnitsWord"}, {"text", "No G20 or G21: read as millimetres."}}))
        << lines.at(4).toStdString();
}

TEST(InspectEndToEnd, UsageErrorsExitWithTwo)
{
    const JobFileFolder folder;
    // Neither a.nc nor bench-router.gcode is created here, yet the exit code has to be 2 and not
    // the 1 of a file that cannot be read: bad arguments take precedence. The first three cases
    // are a missing file argument, a rate that is not a number and an option that inspect does not
    // accept.
    for (const QStringList& arguments : {QStringList{"inspect"}, QStringList{"inspect", "a.nc", "--rapid", "fast"},
             QStringList{"inspect", "a.nc", "--retry", "2"},
             // Several files draw into a folder, and there is none.
             QStringList{"inspect", fixture("bench-router.nc"), fixture("inch-plate.GCODE"), "--svg",
                 folder.filePath("missing")},
             // Two files of one base name would draw into one picture.
             QStringList{"inspect", fixture("bench-router.nc"), folder.filePath("bench-router.gcode"), "--svg",
                 folder.path()}}) {
        const CliResult result = runCli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(' ').toStdString();
        // Nothing may be printed even where the fixtures are readable, so the arguments have to be
        // refused before the first report goes out.
        EXPECT_EQ(result.standardOutput, QString()) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.standardError.startsWith("quorvel-cli: ")) << result.standardError.toStdString();
    }
}

TEST(InspectEndToEnd, PicturesAreWellFormedSvgInAFileOnStandardOutputOrAFolder)
{
    const JobFileFolder folder;
    const QString router = fixture("bench-router.nc");
    const QString plate = fixture("inch-plate.GCODE");

    const QString single = folder.filePath("router.svg");
    const CliResult one = runCli({QStringLiteral("inspect"), router, QStringLiteral("--svg"), single});
    EXPECT_EQ(one.exitCode, 0) << one.standardError.toStdString();
    EXPECT_EQ(svgRoot(contentsOf(single)), QStringLiteral("svg"));
    // Written beside its place and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"router.svg"});

    const CliResult out = runCli({QStringLiteral("inspect"), router, QStringLiteral("--svg"), QStringLiteral("-")});
    EXPECT_EQ(out.exitCode, 0) << out.standardError.toStdString();
    // Parsing all of standard output shows that the summary is not mixed into the picture, as text
    // outside the root element is not well-formed XML.
    EXPECT_EQ(svgRoot(out.standardOutput.toUtf8()), QStringLiteral("svg")) << out.standardOutput.toStdString();

    const QString pictures = folder.filePath("pictures");
    // The folder has to exist before the run: with a single input, a path that does not exist yet
    // is taken as the picture's file name, as router.svg was above.
    ASSERT_TRUE(QDir().mkdir(pictures));
    // One file into a folder goes where several would.
    EXPECT_EQ(runCli({QStringLiteral("inspect"), plate, QStringLiteral("--svg"), pictures}).exitCode, 0);
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files), QStringList{"inch-plate.svg"});
    const CliResult several = runCli(
        {QStringLiteral("inspect"), router, plate, QStringLiteral("--json"), QStringLiteral("--svg"), pictures});
    EXPECT_EQ(several.exitCode, 0) << several.standardError.toStdString();
    // inch-plate.svg is already there from the run before, so this run also has to replace an
    // existing picture. entryList sorts by name, which puts bench-router first.
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files), (QStringList{"bench-router.svg", "inch-plate.svg"}));
    for (const QString& name : QDir(pictures).entryList(QDir::Files)) {
        EXPECT_EQ(svgRoot(contentsOf(QDir(pictures).filePath(name))), QStringLiteral("svg")) << name.toStdString();
    }
    const QStringList lines = several.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << several.standardOutput.toStdString();
    // The pictures go to the folder, so standard output still carries one JSON line per file, and
    // "svg" names the picture drawn for it instead of being null.
    EXPECT_EQ(jsonLine(lines.at(1)).value("svg"), QJsonValue(pictures + "/inch-plate.svg"));
}

} // namespace
} // namespace quorvel::testing
