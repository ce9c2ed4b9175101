/*
 * Checks how a chosen file becomes a job record and how that record survives JSON. The fixture
 * writes real files into a temporary folder and passes their URLs to `fromLocation`, which either
 * returns a record or throws, so refusals are checked by the exception's type, value and text. The
 * JSON tests need no disk: they build records or documents by hand and expect `fromJson` to return
 * an empty optional for input it refuses. Sizes and times are pinned to fixed values so that
 * equality can be exact.
 */
#include "values/JobFile.h"
#include "base/FileSystemError.h"
#include "support/QtPrinters.h"
#include "values/JobFileError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cerrno>
#include <limits>
#include <system_error>
#include <variant>

namespace quorvel {
namespace {

// The 123 milliseconds matter: a record that kept whole seconds only would fail the equality
// checks against this time.
const QDateTime someTime = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09.123Z"), Qt::ISODateWithMs);

// GoogleTest builds a new fixture for each test, so each one starts with its own empty folder and
// names such as part.nc can be reused freely.
class JobFileTest : public ::testing::Test {
protected:
    // Creates the file, stamps it with `someTime` and returns its local URL. The stamp makes the
    // modification time predictable instead of being the moment the test ran.
    QUrl write(const QString& name, const QByteArray& content = "G0 X0\n")
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Must come before the time is set: bytes still buffered would be written on close and
        // move the modification time to the present.
        file.flush();
        EXPECT_TRUE(file.setFileTime(someTime, QFileDevice::FileModificationTime));
        return QUrl::fromLocalFile(file.fileName());
    }

    // Removed from disk, with its contents, when the fixture is destroyed.
    QTemporaryDir folder;
};

// The made record, or the error's text.
std::variant<JobFile, QString> make(const QUrl& location)
{
    // Catches the common base type, so a refused file and a file system failure both come back as
    // text. Any other exception escapes and fails the test.
    try {
        return JobFile::fromLocation(location);
    } catch (const QuorvelError& error) {
        return error.description();
    }
}

TEST_F(JobFileTest, MakesARecordOfSizeAndModificationTime)
{
    const QUrl location = write(QStringLiteral("part.nc"), "G0 X1 Y2\n");
    const JobFile file = JobFile::fromLocation(location);
    EXPECT_EQ(file.url, location);
    // Counts bytes including the line feed: "G0 X1 Y2" is 8 and the newline makes 9.
    EXPECT_EQ(file.size, 9);
    EXPECT_EQ(file.modifiedAt, someTime);
    EXPECT_EQ(file.id(), folder.filePath(QStringLiteral("part.nc")));
    EXPECT_EQ(file.fileName(), QStringLiteral("part.nc"));

    // An empty file is not refused here; it gives a record of size 0.
    EXPECT_EQ(JobFile::fromLocation(write(QStringLiteral("empty.gcode"), {})).size, 0);
}

TEST_F(JobFileTest, AcceptsTheThreeExtensionsInAnyLetterCase)
{
    // Only the part after the last dot counts, so f.txt.nc passes, and .nc passes although nothing
    // stands before its dot.
    for (const char* name : {"a.nc", "b.NC", "c.Cnc", "d.gcode", "e.GCode", "f.txt.nc", ".nc"}) {
        const auto result = make(write(QString::fromLatin1(name)));
        // The text to the right is evaluated only when the check fails. That is why
        // `std::get<QString>` may stand here although it would throw for an accepted file.
        EXPECT_TRUE(std::holds_alternative<JobFile>(result)) << name << ": " << std::get<QString>(result).toStdString();
    }
}

TEST_F(JobFileTest, RefusesOtherExtensionsNamingThemInSmallLetters)
{
    const QString tail = QStringLiteral(" extension is not supported. Choose an .nc, .cnc or .gcode file.");
    // The mirror image of f.txt.nc: part.nc.txt is judged by txt. A name without a dot and one
    // ending in a dot both yield the empty extension, whose message then begins "The . extension".
    for (const auto& [name, extension] : {std::pair{"part.nc.txt", "txt"}, std::pair{"PART.TXT", "txt"},
             std::pair{"part", ""}, std::pair{"part.", ""}, std::pair{"part.ngc", "ngc"}}) {
        try {
            (void)JobFile::fromLocation(write(QString::fromLatin1(name)));
            ADD_FAILURE() << name << " was accepted";
        } catch (const JobFileError& error) {
            // Equality covers the extension carried by the error, so PART.TXT must already be
            // reported as txt.
            EXPECT_EQ(error, JobFileError::unsupportedExtension(QString::fromLatin1(extension))) << name;
            EXPECT_EQ(error.errorDescription(), QStringLiteral("The .") + QString::fromLatin1(extension) + tail);
        }
    }
}

// A line feed would end the machine's command line early and U+0001...U+0005 stand in for
// blank ? * ! ~ in the upload command: such a name is refused where the file is chosen.
TEST_F(JobFileTest, RefusesNamesWithControlCharactersNamingTheFile)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    // Each control character is shown as a backslash, x and two small hex digits, so a line feed
    // becomes \x0a and cannot break up the message. The delete character, 0x7f, lies above the
    // printable ASCII range and is refused as well.
    for (const Case& c : {Case{"part\nplay x.nc", "part\\x0aplay x.nc"}, Case{"a\rb.nc", "a\\x0db.nc"},
             Case{"tab\t.gcode", "tab\\x09.gcode"}, Case{"stand-in\x01.nc", "stand-in\\x01.nc"},
             Case{"tilde\x05.cnc", "tilde\\x05.cnc"}, Case{"escape\x1b[2J.nc", "escape\\x1b[2J.nc"},
             Case{"delete\x7f.nc", "delete\\x7f.nc"}}) {
        try {
            (void)JobFile::fromLocation(write(QString::fromLatin1(c.name)));
            ADD_FAILURE() << c.shown << " was accepted";
        } catch (const JobFileError& error) {
            // The error carries the raw name; the escaping appears only in its description.
            EXPECT_EQ(error, JobFileError::unsafeName(QString::fromLatin1(c.name))) << c.shown;
            EXPECT_EQ(error.errorDescription(),
                QStringLiteral("The name of the file \"%1\" holds a control character, which the machine's upload "
                               "command cannot carry. Rename the file.")
                    .arg(QString::fromLatin1(c.shown)));
        }
    }
    // Blanks and the characters the command escapes are fine, and so is text beyond ASCII.
    for (const char* name : {"my part!.nc", "a?b*c~d.nc", "Fr\xc3\xa4se \xe2\x80\x8f.nc"}) {
        // These names are UTF-8 and must be decoded as such. The last one holds U+200F, an
        // invisible direction mark, which is a format character and not a control character, so it
        // passes.
        const auto result = make(write(QString::fromUtf8(name)));
        EXPECT_TRUE(std::holds_alternative<JobFile>(result)) << name;
    }
}

TEST_F(JobFileTest, TestsForARegularFileBeforeTheExtension)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.nc")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    // One folder has an accepted extension and the other has none. Both must give the same error,
    // which for the second holds only if the kind of file is tested before the extension.
    for (const char* name : {"folder.nc", "folder"}) {
        try {
            (void)JobFile::fromLocation(QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(name))));
            ADD_FAILURE() << name << " was accepted";
        } catch (const JobFileError& error) {
            EXPECT_EQ(error, JobFileError::notARegularFile());
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Please choose a regular file."));
        }
    }
}

TEST_F(JobFileTest, AMissingFileFailsWithThePlatformsOwnText)
{
    const QUrl missing = QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.nc")));
    EXPECT_THROW((void)JobFile::fromLocation(missing), FileSystemError);
    // `std::get` throws if the missing file was accepted, so this line also proves that `make`
    // took its error branch.
    EXPECT_EQ(std::get<QString>(make(missing)), QString::fromStdString(std::generic_category().message(ENOENT)));
}

TEST_F(JobFileTest, AnEditedFileKeepsItsIdButIsAnotherRecord)
{
    const QUrl location = write(QStringLiteral("part.nc"), "G0\n");
    const JobFile before = JobFile::fromLocation(location);
    QFile file(location.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("G1\n");
    file.flush();
    // Sets a time 60 seconds later by hand, so the difference does not depend on the clock or on
    // the file system's time resolution.
    ASSERT_TRUE(file.setFileTime(someTime.addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    const JobFile after = JobFile::fromLocation(location);
    EXPECT_EQ(before.id(), after.id());
    // Both compared values have changed: the size grew from 3 to 6 bytes and the time moved by a
    // minute.
    EXPECT_NE(before, after);
}

TEST_F(JobFileTest, JsonKeepsAPercentEncodedUrlAndReadsBackEqual)
{
    // Picks characters that a URL cannot carry as they are: an unescaped # would start a fragment
    // and a bare % would be read as an escape.
    const QString name = QStringLiteral("Fräse 100%#1.nc");
    const JobFile file = JobFile::fromLocation(write(name));
    const QJsonObject json = file.toJson();
    const QString urlText = json.value("url").toString();
    EXPECT_TRUE(urlText.startsWith(QStringLiteral("file:///"))) << urlText.toStdString();
    // The umlaut becomes its two UTF-8 bytes %C3%A4, the blank %20, the percent sign %25 and the
    // hash %23.
    EXPECT_TRUE(urlText.endsWith(QStringLiteral("/Fr%C3%A4se%20100%25%231.nc"))) << urlText.toStdString();
    EXPECT_EQ(file.id(), folder.filePath(name));
    EXPECT_EQ(file.fileName(), name);

    // Goes through bytes and not just the object, so number formatting and parsing are part of the
    // round trip, including the milliseconds of the time.
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    const auto readBack = JobFile::fromJson(QJsonDocument::fromJson(bytes).object());
    EXPECT_EQ(readBack, file);
    EXPECT_EQ(qHash(*readBack), qHash(file));
}

TEST(JobFileJson, AbsentModificationTimeIsLeftOutAndReadsBackAbsent)
{
    // Filled in directly, without `fromLocation`, so the path need not exist.
    const JobFile file{.url = QUrl::fromLocalFile(QStringLiteral("/jobs/a.nc")), .size = 12, .modifiedAt = {}};
    const QJsonObject json = file.toJson();
    EXPECT_EQ(json, (QJsonObject{{"url", "file:///jobs/a.nc"}, {"size", 12}}));
    EXPECT_EQ(JobFile::fromJson(json), file);

    // A null time reads the same as a missing one, and an unknown member is ignored.
    QJsonObject withNullAndExtras = json;
    withNullAndExtras.insert("modifiedAt", QJsonValue::Null);
    withNullAndExtras.insert("bookmark", "opaque");
    EXPECT_EQ(JobFile::fromJson(withNullAndExtras), file);
}

TEST(JobFileJson, ReadsSizesOverTheWholeSixtyFourBitRange)
{
    // The size is 2^63 - 1, which a double cannot hold exactly, so it must be read as an integer.
    // The time counts seconds from the start of 2001 in UTC, so -0.5 is half a second before
    // midnight.
    const QByteArray document = R"({"url":"file:///jobs/a.nc","size":9223372036854775807,"modifiedAt":-0.5})";
    const auto file = JobFile::fromJson(QJsonDocument::fromJson(document).object());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size, std::numeric_limits<qint64>::max());
    EXPECT_EQ(file->modifiedAt, QDateTime::fromString(QStringLiteral("2000-12-31T23:59:59.500Z"), Qt::ISODateWithMs));
}

TEST(JobFileJson, RefusesMissingOrWrongMembers)
{
    // Keep each entry valid JSON: text that does not parse gives an empty object, which is refused
    // for its missing members and not for the fault meant. The size 9223372036854775808 is one
    // more than the largest `qint64`.
    const char* refused[] = {
        R"({"size":1})",
        R"({"url":"file:///jobs/a.nc"})",
        R"({"url":5,"size":1})",
        R"({"url":null,"size":1})",
        R"({"url":"","size":1})",
        R"({"url":"file:///jobs/a%zz.nc","size":1})",
        R"({"url":"file:///jobs/a.nc","size":"1"})",
        R"({"url":"file:///jobs/a.nc","size":1.5})",
        R"({"url":"file:///jobs/a.nc","size":9223372036854775808})",
        R"({"url":"file:///jobs/a.nc","size":1e300})",
        R"({"url":"file:///jobs/a.nc","size":null})",
        R"({"url":"file:///jobs/a.nc","size":1,"modifiedAt":"yesterday"})",
        R"({"url":"file:///jobs/a.nc","size":1,"modifiedAt":1e300})",
        R"({"url":"file:///jobs/a.nc","size":1,"modifiedAt":[1]})",
        R"([{"url":"file:///jobs/a.nc","size":1}])",
    };
    for (const char* document : refused) {
        const QJsonDocument json = QJsonDocument::fromJson(document);
        // Calling `object()` on an array document gives an empty object, so the array has to be
        // taken out as such for the last entry to test what it says.
        const QJsonValue value = json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
        EXPECT_FALSE(JobFile::fromJson(value).has_value()) << document;
    }
    EXPECT_FALSE(JobFile::fromJson(QJsonValue(42)).has_value());
    QJsonObject notANumber{{"url", "file:///jobs/a.nc"}, {"size", 1}};
    // JSON text has no notation for NaN, so it is inserted into the object directly.
    notANumber.insert("modifiedAt", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(JobFile::fromJson(notANumber).has_value());
}

TEST(JobFileExtensions, AreTheThreeLowerCaseOnes)
{
    EXPECT_EQ(JobFile::acceptedExtensions(), (QSet<QString>{"nc", "cnc", "gcode"}));
    // Equal addresses show that the calls return a reference to one lasting set, not a new copy
    // each time.
    EXPECT_EQ(&JobFile::acceptedExtensions(), &JobFile::acceptedExtensions());
}

} // namespace
} // namespace quorvel
