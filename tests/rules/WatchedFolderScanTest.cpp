/*
 * Feeds folder listings and chosen times to a WatchedFolderScan and checks which files it hands
 * over as ready. A file is due once it has stayed the same for the settle time of 2 s, and that
 * version is not handed over again. The listing given at construction is the baseline, whose files
 * do not count until they change. One fixture uses made-up entries, the other lists a real
 * temporary folder but still supplies the time itself, so no test has to sleep.
 */
#include "rules/WatchedFolderScan.h"
#include "support/QtPrinters.h"
#include "values/FolderEntry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using TimePoint = WatchedFolderScan::TimePoint;

constexpr std::chrono::milliseconds settle = 2s;

// A fileID of 0 means that none was given, so a test cannot ask for the number 0 itself.
FolderEntry entry(const char* name, qint64 size, qint64 modifiedAt = 1, quint64 fileID = 0)
{
    // Each name its own file number unless the test says otherwise.
    return FolderEntry{QString::fromUtf8(name), size, modifiedAt, fileID ? fileID : qHash(QString::fromUtf8(name))};
}

QStringList names(const QList<FolderEntry>& entries)
{
    QStringList result;
    for (const FolderEntry& file : entries) {
        result.append(file.name);
    }
    return result;
}

// A scan and the times it is shown the folder at, as milliseconds after the start.
class WatchedFolderScanTest : public ::testing::Test {
protected:
    // Has to come before the first at(), which dereferences scan_. Calling it again would discard
    // the earlier scan with all it remembered.
    void start(const QList<FolderEntry>& baseline) { scan_.emplace(baseline, settle); }
    QStringList at(std::chrono::milliseconds time, const QList<FolderEntry>& entries)
    {
        return names(scan_->update(entries, start_ + time));
    }

    TimePoint start_{std::chrono::hours(1)};
    std::optional<WatchedFolderScan> scan_;
};

TEST_F(WatchedFolderScanTest, AFileWrittenInPiecesIsReadyOnceItStaysUnchangedForTheSettleTime)
{
    start({});
    EXPECT_EQ(at(0ms, {entry("part.nc", 100, 1)}), QStringList());
    EXPECT_EQ(at(1500ms, {entry("part.nc", 4000, 2)}), QStringList());
    // Unchanged for 1.9 s only, then it grows again.
    EXPECT_EQ(at(3400ms, {entry("part.nc", 4000, 2)}), QStringList());
    EXPECT_EQ(at(3500ms, {entry("part.nc", 9000, 3)}), QStringList());
    // The change seen at 3500 ms restarts the wait, so the file is due at 3500 + 2000 = 5500 ms:
    // nothing one millisecond earlier, the file at exactly that time.
    EXPECT_EQ(scan_->nextSettleTime(), start_ + 5500ms);
    EXPECT_EQ(at(5499ms, {entry("part.nc", 9000, 3)}), QStringList());
    EXPECT_EQ(at(5500ms, {entry("part.nc", 9000, 3)}), QStringList{"part.nc"});
    // That version is taken; looking again brings nothing.
    EXPECT_EQ(scan_->nextSettleTime(), std::nullopt);
    EXPECT_EQ(at(9000ms, {entry("part.nc", 9000, 3)}), QStringList());
}

TEST_F(WatchedFolderScanTest, FilesPresentAtTheStartCountOnlyWhenReplaced)
{
    const FolderEntry old = entry("old.nc", 500, 7, 41);
    start({old});
    EXPECT_EQ(at(5s, {old}), QStringList());
    // Saved anew: another time.
    EXPECT_EQ(at(6s, {entry("old.nc", 500, 8, 41)}), QStringList());
    EXPECT_EQ(at(8s, {entry("old.nc", 500, 8, 41)}), QStringList{"old.nc"});
    // Another file renamed over it with the same size and time: another file number.
    EXPECT_EQ(at(9s, {entry("old.nc", 500, 8, 42)}), QStringList());
    EXPECT_EQ(at(11s, {entry("old.nc", 500, 8, 42)}), QStringList{"old.nc"});
}

TEST_F(WatchedFolderScanTest, AFileSavedThroughATemporaryNameIsReadyOnceUnderItsFinalName)
{
    start({});
    EXPECT_EQ(at(0s, {entry("job.nc.tmp", 10, 1, 5)}), QStringList());
    EXPECT_EQ(at(1s, {entry("job.nc.tmp", 800, 2, 5)}), QStringList());
    // Unchanged for 3 s by now, but a .tmp name is not watched. The rename starts a fresh wait
    // although size, time and file number stay equal, so the file is ready at 5 + 2 = 7 s.
    EXPECT_EQ(at(4s, {entry("job.nc.tmp", 800, 2, 5)}), QStringList());
    EXPECT_EQ(at(5s, {entry("job.nc", 800, 2, 5)}), QStringList());
    EXPECT_EQ(at(7s, {entry("job.nc", 800, 2, 5)}), QStringList{"job.nc"});
    EXPECT_EQ(at(20s, {entry("job.nc", 800, 2, 5)}), QStringList());
}

TEST_F(WatchedFolderScanTest, ReadyFilesComeOldestSettledFirstThenByName)
{
    start({});
    EXPECT_EQ(at(0s, {entry("c.nc", 1), entry("b.nc", 1)}), QStringList());
    EXPECT_EQ(at(1s, {entry("c.nc", 1), entry("b.nc", 1), entry("a.nc", 1)}), QStringList());
    // b.nc and c.nc have waited since 0 s and a.nc since 1 s, so a.nc comes last. The tie is
    // broken by name, not by the first listing, which had c.nc in front.
    EXPECT_EQ(at(10s, {entry("a.nc", 1), entry("b.nc", 1), entry("c.nc", 1)}), (QStringList{"b.nc", "c.nc", "a.nc"}));
}

TEST_F(WatchedFolderScanTest, AFolderBrieflyEmptyBringsBackNothingTakenButASettlingFileStartsOver)
{
    start({entry("kept.nc", 1)});
    EXPECT_EQ(at(0s, {entry("kept.nc", 1), entry("taken.nc", 1)}), QStringList());
    EXPECT_EQ(at(2s, {entry("kept.nc", 1), entry("taken.nc", 1)}), QStringList{"taken.nc"});
    // From here kept.nc and taken.nc are missing for two listings, yet are still known when they
    // return at 5 s. new.nc loses its progress and is ready at 5 + 2 = 7 s, not at 3 + 2 = 5 s.
    EXPECT_EQ(at(3s, {entry("new.nc", 1)}), QStringList());
    EXPECT_EQ(at(4s, {}), QStringList());
    EXPECT_EQ(at(5s, {entry("kept.nc", 1), entry("taken.nc", 1), entry("new.nc", 1)}), QStringList());
    EXPECT_EQ(at(7s, {entry("kept.nc", 1), entry("taken.nc", 1), entry("new.nc", 1)}), QStringList{"new.nc"});
}

TEST(WatchedFolderNames, JobFilesInAnyLetterCaseAndNoHiddenOrUnfinishedNames)
{
    for (const char* name : {"part.nc", "PART.NC", "Fräse 1.Gcode", "x.cnc", "a.b.nc"}) {
        EXPECT_TRUE(WatchedFolderScan::isWatchedName(QString::fromUtf8(name))) << name;
    }
    for (const char* name :
        {".part.nc", ".~lock.nc", "part.nc~", "part.nc.tmp", "part.nc.TMP", "part.nc.part", "part.txt", "nc", "part"}) {
        EXPECT_FALSE(WatchedFolderScan::isWatchedName(QString::fromUtf8(name))) << name;
    }
    WatchedFolderScan scan({}, settle);
    const TimePoint now{};
    const QList<FolderEntry> folder{entry(".hidden.nc", 1), entry("draft.nc~", 1), entry("down.nc.part", 1)};
    EXPECT_EQ(scan.update(folder, now), QList<FolderEntry>());
    // update() filters by name itself: even an hour without change does not bring these entries
    // out.
    EXPECT_EQ(scan.update(folder, now + 1h), QList<FolderEntry>());
}

// The real listing of a temporary folder, with the clock still the test's.
class FolderListingTest : public ::testing::Test {
protected:
    // value() throws when the folder cannot be read, so a failed listing ends the test instead of
    // passing as an empty folder.
    [[nodiscard]] QList<FolderEntry> listing() const { return FolderEntry::list(folder_.path()).value(); }
    void append(const QString& name, const QByteArray& bytes) const
    {
        // The file is closed on return, so the next listing sees the written size. A failing
        // ASSERT leaves only this helper; the test goes on.
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir folder_;
};

TEST_F(FolderListingTest, AFileWrittenSlowlyIsTakenAfterItsLastPieceSettles)
{
    append(QStringLiteral("present.nc"), "G0 X0\n");
    QDir(folder_.path()).mkdir(QStringLiteral("folder.nc"));
    WatchedFolderScan scan(listing(), settle);
    TimePoint now{};
    // Pieces come 1.5 s apart, less than the settle time, and each adds 1000 bytes, so the change
    // shows in the size even where the file system's time stamps are coarse.
    for (int piece = 0; piece < 5; ++piece) {
        append(QStringLiteral("slow.NC"), QByteArray(1000, 'G'));
        now += 1500ms;
        EXPECT_EQ(names(scan.update(listing(), now)), QStringList()) << piece;
    }
    now += settle;
    const QList<FolderEntry> ready = scan.update(listing(), now);
    ASSERT_EQ(names(ready), QStringList{"slow.NC"});
    EXPECT_EQ(ready.constFirst().size, 5000);
}

TEST_F(FolderListingTest, AFileRenamedIntoTheFolderCountsAndAFolderThatCannotBeReadListsAsNothing)
{
    WatchedFolderScan scan(listing(), settle);
    append(QStringLiteral("job.nc.part"), "G1 X1\n");
    EXPECT_EQ(names(scan.update(listing(), TimePoint{})), QStringList());
    ASSERT_TRUE(
        QFile::rename(folder_.filePath(QStringLiteral("job.nc.part")), folder_.filePath(QStringLiteral("job.nc"))));
    EXPECT_EQ(names(scan.update(listing(), TimePoint{} + 1s)), QStringList());
    EXPECT_EQ(names(scan.update(listing(), TimePoint{} + 3s)), QStringList{"job.nc"});

    // An unreadable folder gives nullopt, not an empty list, so a caller can tell the two apart.
    EXPECT_EQ(FolderEntry::list(folder_.filePath(QStringLiteral("missing"))), std::nullopt);
}

} // namespace
} // namespace quorvel
