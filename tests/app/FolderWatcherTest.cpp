/*
 * Runs FolderWatcher on real temporary folders and checks which files it reports, under which name
 * and how often. A test first waits until the watcher has taken in the folder or found it
 * unreadable, and only then makes its changes, because files present at the first listing count as
 * old. The signals arrive while a wait runs the event loop. The fixture watches its whole
 * temporary folder; the tests of vanishing and late folders build their own watcher on a
 * subfolder.
 */
#include "app/FolderWatcher.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A tenth of the real settle and re-listing times.
constexpr FolderWatchTimings quick{.settleTime = 500ms, .rescanInterval = 500ms};

// Writes a job file and waits until the watcher reports it.
void expectReportedOnceWritten(QSignalSpy& ready, const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G0\n");
    file.close();
    // The spy's wait() counts only signals that arrive during it, so nothing between the write and
    // this line may run the event loop.
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.takeFirst().constFirst().toString(), path);
}

// A temporary folder with a watcher started on it.
class FolderWatcherTest : public ::testing::Test {
protected:
    // Truncating rewrites an existing file in place instead of putting a new one under its name.
    // The renaming test covers the other way of saving.
    void write(const QString& name, const QByteArray& bytes = "G0 X0\n") const
    {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void startWatching(FolderWatchTimings timings = quick)
    {
        watcher_ = std::make_unique<FolderWatcher>(*bridge_, folder_.path(), timings);
        // Spy and connection are made before the event loop runs again, so that the first signals
        // find them in place.
        QSignalSpy watching(watcher_.get(), &FolderWatcher::watching);
        QObject::connect(watcher_.get(), &FolderWatcher::fileReady, [this](const QString& path) {
            ready_.append(QFileInfo(path).fileName());
            // The list keeps bare names, so the folder part of the path is checked here.
            EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder_.path()).absolutePath());
        });
        ASSERT_TRUE(watching.wait(5000));
    }
    // Waits until the names have been reported, then for some settle times more, so that a
    // name reported twice shows.
    void expectReady(const QStringList& names)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready_.size() >= names.size(); }, 5000));
        // Comes to 2 * 500 = 1000 ms, which also spans a rescan interval of 500 ms, so a file
        // reported again by a new listing shows up as well.
        QTest::qWait(2 * int(quick.settleTime.count()));
        // The list is never cleared: a later call in the same test must name the earlier files
        // too, in the order they were reported.
        EXPECT_EQ(ready_, names);
    }

    // Declared first and so destroyed last: the watcher is built on a reference to the bridge, and
    // goes before the folder and the bridge do.
    const std::shared_ptr<EngineBridge> bridge_ = EngineBridge::make();
    QTemporaryDir folder_;
    std::unique_ptr<FolderWatcher> watcher_;
    QStringList ready_;
};

TEST_F(FolderWatcherTest, NewAndReplacedJobFilesAreReportedOnceButNotWhatWasThereOrSkippedNames)
{
    write(QStringLiteral("before.nc"));
    write(QStringLiteral("replaced.nc"));
    startWatching();

    // The upper-case ending must be accepted. The three names after it are to be skipped: a
    // leading dot, a trailing tilde and an ending that is no job file's.
    write(QStringLiteral("NEW.GCODE"));
    write(QStringLiteral(".hidden.nc"));
    write(QStringLiteral("backup.nc~"));
    write(QStringLiteral("notes.txt"));
    expectReady({QStringLiteral("NEW.GCODE")});

    // The content grows from 6 to 13 bytes, so the file differs in more than its time.
    write(QStringLiteral("replaced.nc"), "G1 X10 F1200\n");
    expectReady({QStringLiteral("NEW.GCODE"), QStringLiteral("replaced.nc")});
}

TEST_F(FolderWatcherTest, AFileSavedUnderATemporaryNameAndRenamedIsReportedOnceUnderItsName)
{
    write(QStringLiteral("job.nc"));
    startWatching();
    write(QStringLiteral("job.nc.tmp"), QByteArray(20000, 'G'));
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(folder_.filePath(QStringLiteral("job.nc"))));
    ASSERT_TRUE(
        QFile::rename(folder_.filePath(QStringLiteral("job.nc.tmp")), folder_.filePath(QStringLiteral("job.nc"))));
    expectReady({QStringLiteral("job.nc")});
}

// Writes into a file that is already there come as notices: no listing is needed to find them.
TEST_F(FolderWatcherTest, AFileWrittenInPlaceIsFoundWithoutAnotherListing)
{
    write(QStringLiteral("in place.nc"));
    // With an hour between listings, none falls within the 5 seconds that expectReady waits.
    startWatching({.settleTime = quick.settleTime, .rescanInterval = 1h});
    write(QStringLiteral("in place.nc"), "G1 X20 Y1\n");
    expectReady({QStringLiteral("in place.nc")});
}

TEST_F(FolderWatcherTest, ADeletedFolderIsReportedAndWatchedAgainWhenItIsMadeAgain)
{
    const QString inner = folder_.filePath(QStringLiteral("cam-out"));
    ASSERT_TRUE(QDir().mkdir(inner));
    FolderWatcher watcher(*bridge_, inner, quick);
    QSignalSpy readable(&watcher, &FolderWatcher::readableChanged);
    QSignalSpy watching(&watcher, &FolderWatcher::watching);
    QSignalSpy ready(&watcher, &FolderWatcher::fileReady);
    ASSERT_TRUE(watching.wait(5000));

    ASSERT_TRUE(QDir(inner).removeRecursively());
    ASSERT_TRUE(readable.wait(5000));
    EXPECT_FALSE(watcher.isReadable());
    ASSERT_TRUE(QDir().mkdir(inner));
    // The new folder must be readable to the watcher before a file is written, or that file could
    // pass for one already there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isReadable(); }, 5000));
    expectReportedOnceWritten(ready, inner + QStringLiteral("/after.nc"));
}

TEST_F(FolderWatcherTest, AFolderThatCannotBeReadIsReportedAndWatchedOnceItAppears)
{
    const QString later = folder_.filePath(QStringLiteral("later"));
    FolderWatcher watcher(*bridge_, later, quick);
    QSignalSpy readable(&watcher, &FolderWatcher::readableChanged);
    QSignalSpy watching(&watcher, &FolderWatcher::watching);
    QSignalSpy ready(&watcher, &FolderWatcher::fileReady);
    // Waits for the failed first look before making the folder; made earlier, it might be found at
    // once and the case would not be tested.
    ASSERT_TRUE(readable.wait(5000));
    EXPECT_FALSE(watcher.isReadable());

    ASSERT_TRUE(QDir().mkdir(later));
    ASSERT_TRUE(watching.wait(5000));
    EXPECT_TRUE(watcher.isReadable());
    expectReportedOnceWritten(ready, later + QStringLiteral("/first.cnc"));
}

} // namespace
} // namespace quorvel
