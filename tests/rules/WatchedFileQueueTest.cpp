/*
 * Drives a WatchedFileQueue from a fixed point in time, with the machine, the busy flag and the
 * upload records handed in on each call. Files enter through add or putBack; takeNext releases at
 * most one for upload and reports those it skipped on the way. The helpers give files and records
 * ages in seconds before now, which the skip rule compares.
 */
#include "rules/WatchedFileQueue.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

const QDateTime now = QDateTime::fromString(QStringLiteral("2025-05-06T12:00:00.000Z"), Qt::ISODateWithMs);

Machine mill()
{
    return Machine{QStringLiteral("Mill 1"), QStringLiteral("R2"), QStringLiteral("192.168.1.20"), 2222,
        ConnectionStatus::connected};
}

Machine router()
{
    return Machine{QStringLiteral("Bench Router"), std::nullopt, QStringLiteral("192.168.1.21"), 2222,
        ConnectionStatus::connected};
}

// Modified an hour before now unless said otherwise.
JobFile job(const char* name, qint64 size = 100, qint64 modifiedSecondsAgo = 3600)
{
    return JobFile{QUrl::fromLocalFile(QStringLiteral("/home/maker/cam-out/") + QString::fromUtf8(name)), size,
        now.addSecs(-modifiedSecondsAgo)};
}

// The record is given ids, size and upload time but not the file's modification time, so a later
// change shows only when the file's own time is compared with the record's.
UploadRecord uploaded(const JobFile& file, const Machine& machine, qint64 secondsAgo)
{
    return UploadRecord{machine.id(), file.id(), file.size, now.addSecs(-secondsAgo)};
}

QStringList names(const QList<JobFile>& files)
{
    QStringList result;
    for (const JobFile& file : files) {
        result.append(file.fileName());
    }
    return result;
}

TEST(WatchedFileQueue, FilesWaitWithoutAMachineAndBehindARunningUploadThenGoOneAtATimeInOrder)
{
    WatchedFileQueue queue;
    queue.add(job("a.nc"));
    queue.add(job("b.nc"));
    queue.add(job("c.nc"));

    // Both refusals must leave the queue untouched, which the list of waiting names confirms
    // before the first real release.
    EXPECT_FALSE(queue.takeNext(std::nullopt, false, {}, now).upload);
    EXPECT_FALSE(queue.takeNext(mill(), true, {}, now).upload);
    EXPECT_EQ(names(queue.waiting()), (QStringList{"a.nc", "b.nc", "c.nc"}));

    EXPECT_EQ(queue.takeNext(mill(), false, {}, now).upload, job("a.nc"));
    EXPECT_FALSE(queue.takeNext(mill(), true, {}, now).upload);
    EXPECT_EQ(queue.takeNext(mill(), false, {}, now).upload, job("b.nc"));
    EXPECT_EQ(queue.takeNext(mill(), false, {}, now).upload, job("c.nc"));
    const QueueRelease empty = queue.takeNext(mill(), false, {}, now);
    EXPECT_FALSE(empty.upload);
    EXPECT_TRUE(empty.skipped.isEmpty());
}

TEST(WatchedFileQueue, AFileSavedAgainWhileWaitingWaitsOnceAsItsLatestVersionAtTheEnd)
{
    WatchedFileQueue queue;
    queue.add(job("a.nc", 100));
    queue.add(job("b.nc"));
    queue.add(job("a.nc", 250));
    ASSERT_EQ(queue.waiting().size(), 2);
    EXPECT_EQ(queue.waiting().constLast(), job("a.nc", 250));
}

TEST(WatchedFileQueue, AFileThatWentToTheMachineUnchangedWithinADayIsSkippedWithItsReason)
{
    const JobFile same = job("same.nc");
    const JobFile next = job("next.nc");
    WatchedFileQueue queue;
    queue.add(same);
    queue.add(next);
    // The file was modified 3600 s ago and sent 600 s ago, so it is unchanged since. Skipping does
    // not use up the call: next.nc comes out in the same release.
    const QueueRelease release = queue.takeNext(mill(), false, {uploaded(same, mill(), 600)}, now);
    EXPECT_EQ(release.upload, next);
    ASSERT_EQ(release.skipped.size(), 1);
    EXPECT_EQ(release.skipped.constFirst().file, same);
    EXPECT_EQ(release.skipped.constFirst().reason,
        QStringLiteral("“same.nc” was not uploaded again: it went to Mill 1 unchanged in the last 24 hours."));
    EXPECT_TRUE(queue.waiting().isEmpty());
}

TEST(WatchedFileQueue, OnlyTheSameFileUnchangedToTheSameMachineWithinTheDayCountsAsGoneAlready)
{
    // Two days old and so older than each record below; in the cases that use it as it is, only
    // the record's age or machine can decide.
    const JobFile file = job("part.nc", 100, 2 * 86400);
    struct Case {
        const char* what;
        JobFile offered;
        UploadRecord record;
        bool skipped;
    };
    // The limit is inclusive: 86400 s still counts, 86401 s does not. A change 30 s ago after an
    // upload 60 s ago is seen by its time although the size is equal; with no time known, the
    // equal size is enough to skip.
    const Case cases[] = {
        {"a day ago to the second", file, uploaded(file, mill(), 86400), true},
        {"a day and a second ago", file, uploaded(file, mill(), 86401), false},
        {"to another machine", file, uploaded(file, router(), 60), false},
        {"another size", job("part.nc", 101, 2 * 86400), uploaded(file, mill(), 60), false},
        {"saved again after that upload, same size", job("part.nc", 100, 30), uploaded(file, mill(), 60), false},
        {"no modification time known", JobFile{file.url, file.size, std::nullopt}, uploaded(file, mill(), 60), true},
    };
    for (const Case& test : cases) {
        WatchedFileQueue queue;
        queue.add(test.offered);
        const QueueRelease release = queue.takeNext(mill(), false, {test.record}, now);
        EXPECT_EQ(release.skipped.size(), test.skipped ? 1 : 0) << test.what;
        EXPECT_EQ(release.upload.has_value(), !test.skipped) << test.what;
    }
}

TEST(WatchedFileQueue, AFileChangedWhileSentGoesAgainAndOneThatFoundNoMachineGoesFirstUnlessANewerOneWaits)
{
    // Changed during the upload whose record is younger than the change: sent once more, once.
    const JobFile changed = job("part.nc", 100, 30);
    WatchedFileQueue queue;
    // Changed 30 s ago and uploaded 10 s ago, this file would be skipped by its times alone; the
    // true argument lifts that for this one entry. The plain add below is skipped on the same
    // record.
    queue.add(changed, true);
    EXPECT_EQ(queue.takeNext(mill(), false, {uploaded(changed, mill(), 10)}, now).upload, changed);
    queue.add(changed);
    EXPECT_EQ(queue.takeNext(mill(), false, {uploaded(changed, mill(), 10)}, now).skipped.size(), 1);

    queue.add(job("b.nc"));
    queue.putBack(job("a.nc"));
    EXPECT_EQ(names(queue.waiting()), (QStringList{"a.nc", "b.nc"}));
    // Both versions have the same modification time, so the waiting one wins by being in the
    // queue, not by date: 100 bytes stays, 50 is dropped.
    queue.putBack(job("b.nc", 50));
    EXPECT_EQ(queue.waiting().constLast(), job("b.nc")) << "the newer version that waits stays";
}

} // namespace
} // namespace quorvel
