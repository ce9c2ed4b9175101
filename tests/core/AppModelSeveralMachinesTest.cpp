// The same files to several machines at once, through the model with fake services: one transfer
// per machine, each with its own end and records, and what did not arrive sent again.
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"
#include "values/UploadError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel {
namespace {

using namespace testing;
using Phase = TransferProgress::Phase;

Machine machineAt(const QString& name, const QString& address)
{
    return Machine{name, std::nullopt, address, 2222, ConnectionStatus::discovered};
}

class AppModelSeveralMachinesTest : public ::testing::Test {
protected:
    // Lists three machines through a discovery run, because only listed machines can become
    // destinations. Each test then starts with Mill 1 selected, no discovery running and the
    // pending checks ended.
    void SetUp() override
    {
        // The model reads the time from now_, so the age of a record does not depend on when the
        // test runs.
        model = std::make_unique<AppModel>(
            services_.make(), std::make_unique<AppPersistence>(*store_), [this] { return now_; });
        model->discover();
        for (const Machine& machine : {mill1, mill2, router}) {
            log->discoveries.back()->deliver(machine);
        }
        log->discoveries.back()->end();
        // Gives the event loop a turn, so that queued deliveries reach the model before a machine
        // is selected.
        QTest::qWait(0);
        model->selectMachine(mill1);
        log->endPendingChecks();
    }

    // The size matters where a test reports partial progress; the default is a file of six bytes.
    JobFile job(const QString& name, qsizetype size = 6) const
    {
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'G'));
        file.close();
        return JobFile::fromLocation(QUrl::fromLocalFile(file.fileName()));
    }

    // Finds the newest upload to the machine, so the same call reaches the next file once the
    // model has gone on to it. An upload to that machine must already have begun.
    [[nodiscard]] FakeUpload& uploadTo(const Machine& machine) const { return log->newestUploadTo(machine.id()); }

    // No error means the file arrived. The event loop then gets a turn, in which the model can
    // start the machine's next file.
    void end(const Machine& machine, const std::exception_ptr& error = nullptr) const
    {
        uploadTo(machine).end(error);
        QTest::qWait(0);
    }

    // A store without any records reads as an empty list here.
    [[nodiscard]] QList<UploadRecord> records() const { return stored_.uploads().value_or(QList<UploadRecord>{}); }

    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    // A second view of the store the model writes to, used to read its records and to plant one
    // beforehand.
    AppPersistence stored_{*store_};
    FakeServices services_;
    std::shared_ptr<ServiceLog> log = services_.log;
    QDateTime now_ = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00.000Z"), Qt::ISODateWithMs);
    QTemporaryDir jobs_;
    const Machine mill1 = machineAt(QStringLiteral("Mill 1"), QStringLiteral("192.168.1.21"));
    const Machine mill2 = machineAt(QStringLiteral("Mill 2"), QStringLiteral("192.168.1.22"));
    const Machine router = machineAt(QStringLiteral("Router"), QStringLiteral("192.168.1.23"));
    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelSeveralMachinesTest, TheSelectedMachineIsAlwaysADestinationAndOnlyListedMachinesJoinIt)
{
    EXPECT_EQ(model->destinations(), QList<Machine>{*model->selectedMachine()});
    QSignalSpy changed(model.get(), &AppModel::destinationsChanged);
    const Machine unlisted = machineAt(QStringLiteral("Elsewhere"), QStringLiteral("192.168.1.99"));
    // The selected Mill 1 is not named and still stays, the unlisted machine is dropped, and the
    // whole change is announced with one signal.
    model->setDestinations({router, unlisted, mill2});
    EXPECT_EQ(changed.count(), 1);
    // In the list's order, which sorts by name.
    ASSERT_EQ(model->destinations().size(), 3);
    EXPECT_EQ(model->destinations()[0].id(), mill1.id());
    EXPECT_EQ(model->destinations()[1].id(), mill2.id());
    EXPECT_EQ(model->destinations()[2].id(), router.id());

    // A re-scan lists the selected machine alone: the others leave, and do not return with it.
    model->discover();
    // Mill 2 is delivered again below, yet the count stays at one: being listed anew does not make
    // a machine a destination again.
    EXPECT_EQ(model->destinations().size(), 1);
    log->discoveries.back()->deliver(mill2);
    QTest::qWait(0);
    EXPECT_EQ(model->destinations().size(), 1);
}

TEST_F(AppModelSeveralMachinesTest, EachMachineGetsItsOwnTransferEndAndRecordAndAFailureLeavesTheOthersRunning)
{
    // Sixty thousand bytes leave room for partial progress in the first file. The second shows
    // that a machine goes on after the first arrives.
    const QList<JobFile> files{job(QStringLiteral("a.nc"), 60'000), job(QStringLiteral("b.nc"))};
    model->setDestinations({mill2, router});
    model->chooseFiles(files);
    QSignalSpy ended(model.get(), &AppModel::uploadsEnded);
    model->upload(false);

    // All three at once, each with its first file.
    ASSERT_EQ(log->uploads.size(), 3U);
    // Transfers follow the order of the destinations: 0 is Mill 1, 1 is Mill 2 and 2 is the
    // router.
    ASSERT_EQ(model->transferCount(), 3);
    for (const Machine& machine : {mill1, mill2, router}) {
        EXPECT_EQ(uploadTo(machine).file, files[0]) << machine.name.toStdString();
    }
    uploadTo(mill2).progress({Phase::uploading, 16'384, 60'000, 32'000});
    EXPECT_EQ(model->transfer(1).progress->bytesSent, 16'384);
    EXPECT_EQ(model->progress(), std::nullopt) << "the lead (first) machine's progress is its own";

    // Mill 2 fails after more bytes than it last showed: its row shows what the machine asked for.
    uploadTo(mill2).progress({Phase::uploading, 49'152, 60'000, 32'000});
    end(mill2, std::make_exception_ptr(UploadError::timedOut()));
    // The reference is read again for the joined account further down, so that has to stay ahead
    // of sendRest(), which leaves the model with a single transfer.
    const MachineTransfer& failed = model->transfer(1);
    EXPECT_EQ(failed.end, MachineTransfer::End::failed);
    // The second report came straight before the failure, with no turn of the event loop between
    // them. The row must show its 49,152 bytes and not the 16,384 of the first.
    EXPECT_EQ(failed.progress->bytesSent, 49'152);
    EXPECT_EQ(failed.progress->totalBytes, 60'000);
    EXPECT_EQ(failed.account,
        QStringLiteral("\u201Ca.nc\u201D did not arrive: The machine did not respond before the upload timed out.\n"
                       "None of the 2 files arrived.\nNot sent (1): b.nc."));
    EXPECT_TRUE(model->isUploading());
    EXPECT_EQ(model->errorMessage(), std::nullopt) << "the alert waits for the whole account";
    // The signal comes once for each machine as it ends, without waiting for the others, and
    // carries that machine's outcome.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<UploadOutcome>().machineName, QStringLiteral("Mill 2"));
    EXPECT_EQ(ended.at(0).at(0).value<UploadOutcome>().failedFileBytesSent, 49'152);
    EXPECT_FALSE(model->hasRest()) << "not while the others run";

    // The others go on to their second file and arrive.
    end(mill1);
    end(router);
    EXPECT_EQ(uploadTo(mill1).file, files[1]);
    EXPECT_EQ(uploadTo(router).file, files[1]);
    end(mill1);
    end(router);
    EXPECT_FALSE(model->isUploading());
    // Three first files and two second ones make five; Mill 2 failed on its first file and was
    // never sent b.nc.
    EXPECT_EQ(log->uploads.size(), 5U);
    EXPECT_EQ(ended.count(), 3);
    QStringList recorded;
    for (const UploadRecord& record : records()) {
        recorded << record.machineID;
    }
    // Sorted so the comparison does not depend on which machine's record was written first.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (QStringList{mill1.id(), mill1.id(), router.id(), router.id()}));
    // The account joins one section for each machine in the order of the transfers, with a blank
    // line between them. A machine where everything arrived gets a single sentence.
    const QString account = QStringLiteral("Mill 1: All 2 files arrived.\n\nMill 2: ") + *failed.account
        + QStringLiteral("\n\nRouter: All 2 files arrived.");
    EXPECT_EQ(model->errorMessage(), account);
    EXPECT_EQ(model->uploadFailure(), account);

    // The rest: both files to Mill 2 alone, without asking again.
    ASSERT_TRUE(model->hasRest());
    // Mill 2 is owed a.nc, which failed, and b.nc, which was never sent. The upload starts at once
    // as the sixth, to that machine alone.
    model->sendRest();
    ASSERT_EQ(log->uploads.size(), 6U);
    EXPECT_EQ(log->uploads.back()->machine.id(), mill2.id());
    EXPECT_EQ(log->uploads.back()->file, files[0]);
    EXPECT_EQ(model->transferCount(), 1);
    // Called once for each file: the first end lets b.nc start, the second finishes the batch.
    end(mill2);
    end(mill2);
    EXPECT_FALSE(model->isUploading());
    EXPECT_FALSE(model->hasRest());
    // Four records from Mill 1 and the router, and now two from Mill 2.
    EXPECT_EQ(records().size(), 6);
}

TEST_F(AppModelSeveralMachinesTest, OneMachinesCancelStopsItAloneAndTheCardsCancelStopsAll)
{
    const JobFile file = job(QStringLiteral("part.nc"));
    model->setDestinations({mill2, router});
    model->chooseFile(file);
    model->upload(false);
    ASSERT_EQ(model->transferCount(), 3);

    // Cancelling passes the request on to the router's upload. The transfer ends only when that
    // upload reports the cancellation, which end() does here.
    model->cancelTransfer(2);
    EXPECT_EQ(uploadTo(router).userCancels, 1);
    EXPECT_EQ(uploadTo(mill1).userCancels, 0);
    end(router, std::make_exception_ptr(UploadError::cancelled()));
    EXPECT_EQ(model->transfer(2).end, MachineTransfer::End::cancelled);
    EXPECT_EQ(model->transfer(2).progress->phase, Phase::cancelled);
    EXPECT_TRUE(model->transfer(0).isRunning());

    model->cancelUpload();
    EXPECT_EQ(uploadTo(mill1).userCancels, 1);
    EXPECT_EQ(uploadTo(mill2).userCancels, 1);
    EXPECT_EQ(uploadTo(router).userCancels, 1) << "an ended transfer is not asked again";
    end(mill1, std::make_exception_ptr(UploadError::cancelled()));
    end(mill2, std::make_exception_ptr(UploadError::cancelled()));
    EXPECT_FALSE(model->isUploading());
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(model->errorMessage(),
        QStringLiteral("Mill 1: The upload was cancelled.\n\nMill 2: The upload was cancelled.\n\nRouter: The upload "
                       "was cancelled."));
    // A cancellation is told in the alert but does not count as a failure.
    EXPECT_EQ(model->uploadFailure(), std::nullopt) << "nothing failed";
}

TEST_F(AppModelSeveralMachinesTest, TheDuplicateRuleAsksForEachMachineAndOnceForAll)
{
    const JobFile file = job(QStringLiteral("part.nc"));
    // An hour before now_, for the same file and size but for the router alone: 11:00 against a
    // clock standing at 12:00.
    stored_.setUploads(QList<UploadRecord>{{router.id(), file.id(), file.size, now_.addSecs(-3600)}});
    model->chooseFile(file);
    // Mill 1 is still the only destination, and it has no record of this file.
    EXPECT_FALSE(model->isRecentDuplicate());
    model->setDestinations({router});
    // One destination with a recent record is enough for the question to be asked, although Mill 1
    // alone would not need it.
    EXPECT_TRUE(model->isRecentDuplicate());
    EXPECT_TRUE(model->isRecentDuplicateFor(router));
    EXPECT_FALSE(model->isRecentDuplicateFor(mill1));

    // Without the confirmation nothing is sent, not even to Mill 1. With it, one call covers both
    // machines and two uploads start.
    model->upload(false);
    EXPECT_TRUE(log->uploads.empty());
    model->upload(true);
    EXPECT_EQ(log->uploads.size(), 2U);
}

} // namespace
} // namespace quorvel
