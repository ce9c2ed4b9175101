// Several files in one upload, and the watched folder's files, through the model with fake services.
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include "values/ConnectionFailure.h"
#include "values/UploadError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <system_error>

namespace quorvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Phase = TransferProgress::Phase;

// Runs an AppModel on fake services and a temporary store. The fakes note uploads, connection
// checks and folder watches in log_, and a test ends them by hand, so it decides what is still
// running at any step. The model's time is now_, which moves only when a test sets it.
class AppModelBatchTest : public ::testing::Test {
protected:
    // The clock reads now_ through the fixture at each call, so a later change reaches a model
    // that already exists. Models made one after another share the store and the log, which is how
    // a restart is played and why upload counts carry on from one model to the next.
    std::unique_ptr<AppModel> makeModel()
    {
        return std::make_unique<AppModel>(
            services_.make(), std::make_unique<AppPersistence>(*store_), [this] { return now_; });
    }

    // Writes a real file and closes it before the JobFile is made, so that its size is read from
    // the finished file. The default content is 6 bytes long, the figure used in reported
    // progress.
    JobFile job(const QString& name, const QByteArray& content = "G0 X0\n") const
    {
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return JobFile::fromLocation(QUrl::fromLocalFile(file.fileName()));
    }

    QList<JobFile> jobs(const QStringList& names) const
    {
        QList<JobFile> files;
        for (const QString& name : names) {
            files << job(name);
        }
        return files;
    }

    // Ends the check of the selected machine without an error, so that a test starts with a
    // machine that answered and no check left open.
    std::unique_ptr<AppModel> modelWithMachine()
    {
        auto model = makeModel();
        model->selectMachine(mill_);
        log_->endPendingChecks();
        return model;
    }

    // Ends the newest upload and lets the model start what follows it.
    void endUpload(const std::exception_ptr& error = nullptr) const
    {
        log_->uploads.back()->end(error);
        // Lets the event loop run once; the model starts the next file from there and not inside
        // end().
        QTest::qWait(0);
    }

    // Names in the order the uploads were started, including those that failed or were cancelled.
    [[nodiscard]] QStringList uploadedNames() const
    {
        QStringList names;
        for (const auto& upload : log_->uploads) {
            names << upload->file.fileName();
        }
        return names;
    }

    // The order of these members matters: the store is opened from the file, the persistence
    // refers to the store, and the log is taken from the services. Destruction runs the other way
    // round.
    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    // A second view of the store the model writes to, for reading what it saved and for planting
    // records before it starts.
    AppPersistence stored_{*store_};
    FakeServices services_;
    std::shared_ptr<ServiceLog> log_ = services_.log;
    // A fixed start makes the batch tests repeatable. Tests that compare records with a file's
    // modification time replace it with the system's time, since the file system does not follow
    // this clock.
    QDateTime now_ = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00.000Z"), Qt::ISODateWithMs);
    QTemporaryDir jobs_;
    QTemporaryDir watched_;
    const Machine mill_{
        QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("192.168.1.20"), 2222, ConnectionStatus::discovered};
    const Machine router_{QStringLiteral("Bench Router"), std::nullopt, QStringLiteral("192.168.1.21"), 2222,
        ConnectionStatus::discovered};
};

TEST_F(AppModelBatchTest, SeveralFilesGoOneAfterAnotherEachRecordedAndRecent)
{
    const QList<JobFile> files = jobs({"a.nc", "b.cnc", "c.gcode"});
    auto model = modelWithMachine();
    model->chooseFiles(files);
    EXPECT_EQ(model->selectedFiles(), files);
    EXPECT_EQ(model->selectedFile(), files.first());
    EXPECT_TRUE(model->recentFiles().isEmpty()) << "recent once arrived, not when chosen";
    QSignalSpy ended(model.get(), &AppModel::uploadsEnded);

    model->prepareUpload();
    model->upload(false);
    for (qsizetype index = 0; index < files.size(); ++index) {
        // Exactly one more upload than files finished so far: the next file must not start while
        // the current one runs.
        ASSERT_EQ(log_->uploads.size(), std::size_t(index + 1));
        EXPECT_EQ(log_->uploads.back()->file, files.at(index));
        EXPECT_EQ(model->transferFile(), files.at(index));
        EXPECT_EQ(model->transferFileNumber(), index + 1);
        EXPECT_EQ(model->transferFileCount(), 3);
        EXPECT_TRUE(model->isUploading());
        log_->uploads.back()->progress({Phase::completed, 6, 6, 0});
        // Puts 10 seconds between the files, so their records differ in time and the newest-first
        // order below can be told.
        now_ = now_.addSecs(10);
        endUpload();
    }
    EXPECT_FALSE(model->isUploading());
    EXPECT_EQ(log_->uploads.size(), 3U);
    EXPECT_EQ(model->recentFiles(), (QList<JobFile>{files[2], files[1], files[0]}));
    const QList<UploadRecord> records = stored_.uploads().value_or(QList<UploadRecord>{});
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.first().filePath, files[2].id());
    EXPECT_EQ(records.last().filePath, files[0].id());
    // One signal for the whole batch, not one for each file.
    ASSERT_EQ(ended.count(), 1);
    const auto outcome = ended.at(0).at(0).value<UploadOutcome>();
    EXPECT_EQ(outcome.end, UploadOutcome::End::arrived);
    EXPECT_EQ(outcome.arrivedFiles, (QStringList{"a.nc", "b.cnc", "c.gcode"}));
    EXPECT_EQ(outcome.fileCount, 3);
}

TEST_F(AppModelBatchTest, OneFailureEndsTheBatchNamingTheFileAndWhatArrived)
{
    const QList<JobFile> files = jobs({"a.nc", "b.nc", "c.nc", "d.nc"});
    auto model = modelWithMachine();
    model->chooseFiles(files);
    QSignalSpy ended(model.get(), &AppModel::uploadsEnded);
    model->upload(false);
    endUpload();
    endUpload();
    // The third of four files fails, so the message has to sort them into three groups: c.nc
    // failed, a.nc and b.nc arrived, and d.nc was never started.
    endUpload(std::make_exception_ptr(UploadError::rejected(QStringLiteral("SD card full"))));

    EXPECT_EQ(uploadedNames(), (QStringList{"a.nc", "b.nc", "c.nc"}));
    EXPECT_FALSE(model->isUploading());
    const QString expected = QStringLiteral("\u201Cc.nc\u201D did not arrive: The machine rejected the upload: SD card "
                                            "full\nArrived (2 of 4): a.nc, b.nc.\nNot sent (1): d.nc.");
    EXPECT_EQ(model->uploadFailure(), expected);
    EXPECT_EQ(model->errorMessage(), expected);
    EXPECT_EQ(model->transferFileNumber(), 3);
    // Only files that arrived are recorded; a record for c.nc would make a second attempt look
    // like a duplicate.
    EXPECT_EQ(stored_.uploads().value_or(QList<UploadRecord>{}).size(), 2);
    ASSERT_EQ(ended.count(), 1);
    const auto outcome = ended.at(0).at(0).value<UploadOutcome>();
    EXPECT_EQ(outcome.end, UploadOutcome::End::failed);
    EXPECT_EQ(outcome.failedFile, QStringLiteral("c.nc"));
    EXPECT_EQ(outcome.arrivedFiles, (QStringList{"a.nc", "b.nc"}));

    // The first file failing: nothing arrived, and a cancel ends the batch as well.
    auto again = modelWithMachine();
    again->chooseFiles(files);
    // Confirmed from the start, because the first model's records of a.nc and b.nc are still in
    // the store and would otherwise bring up the confirmation.
    again->upload(true);
    endUpload(std::make_exception_ptr(UploadError::timedOut()));
    EXPECT_EQ(again->uploadFailure(),
        QStringLiteral("\u201Ca.nc\u201D did not arrive: The machine did not respond before the upload timed out.\n"
                       "None of the 4 files arrived.\nNot sent (3): b.nc, c.nc, d.nc."));
    again->upload(true);
    again->cancelUpload();
    // Cancelling only asks for it; the batch is over when the running upload ends with the
    // cancelled error. The file that was on its way counts as not sent, hence 4 of 4.
    endUpload(std::make_exception_ptr(UploadError::cancelled()));
    EXPECT_FALSE(again->isUploading());
    EXPECT_EQ(again->progress()->phase, Phase::cancelled);
    EXPECT_EQ(again->errorMessage(),
        QStringLiteral("The upload was cancelled.\nNone of the 4 files arrived.\nNot "
                       "sent (4): a.nc, b.nc, c.nc, d.nc."));
    EXPECT_EQ(log_->uploads.size(), 5U);

    // A cancel that comes between two files stops the next one from going.
    again->upload(true);
    // Calls end() directly, not endUpload(), because that would run the event loop and start b.nc.
    // This way the cancel falls into the gap after a.nc arrived.
    log_->uploads.back()->end();
    again->cancelUpload();
    QTest::qWait(0);
    EXPECT_FALSE(again->isUploading());
    EXPECT_EQ(log_->uploads.size(), 6U);
    // The model has already moved on to b.nc although no upload was started for it, so the count
    // above stays at 6.
    EXPECT_EQ(again->transferFile(), files[1]);
    EXPECT_EQ(again->progress()->phase, Phase::cancelled);
    EXPECT_EQ(again->errorMessage(),
        QStringLiteral("The upload was cancelled.\nArrived (1 of 4): a.nc.\nNot sent "
                       "(3): b.nc, c.nc, d.nc."));
}

TEST_F(AppModelBatchTest, OneDuplicateInTheBatchNeedsTheOneConfirmation)
{
    const QList<JobFile> files = jobs({"a.nc", "b.nc"});
    // Same machine, same file and same size, sent 60 seconds ago: that makes b.nc a recent
    // duplicate, while a.nc has no record.
    stored_.setUploads(QList<UploadRecord>{UploadRecord{mill_.id(), files[1].id(), files[1].size, now_.addSecs(-60)}});
    auto model = modelWithMachine();
    model->chooseFiles(files);
    EXPECT_FALSE(model->isRecentDuplicate(files[0]));
    EXPECT_TRUE(model->isRecentDuplicate(files[1]));
    // Without an argument the question is about the whole selection, so one duplicate is enough.
    EXPECT_TRUE(model->isRecentDuplicate());
    model->prepareUpload();
    model->upload(false);
    EXPECT_TRUE(model->showConfirmation());
    EXPECT_EQ(log_->uploads.size(), 0U);
    // The confirmation covers the whole batch, and the upload starts with its first file.
    model->upload(true);
    EXPECT_EQ(log_->uploads.size(), 1U);
    // Nothing else starts while it runs.
    model->upload(true);
    EXPECT_EQ(log_->uploads.size(), 1U);
}

// The watched folder

TEST_F(AppModelBatchTest, TheSwitchIsStoredAndStartsAndStopsTheWatch)
{
    auto model = makeModel();
    EXPECT_TRUE(log_->folderWatches.empty()) << "off by default";
    model->setFolderWatch(watched_.path(), true);
    ASSERT_EQ(log_->folderWatches.size(), 1U);
    EXPECT_EQ(log_->folderWatches[0]->folder, watched_.path());
    EXPECT_EQ(model->watchedFolder(), watched_.path());

    // A restarted program watches again.
    model.reset();
    // Destroying the model has to cancel its watch, or the old one would go on beside that of the
    // next model.
    EXPECT_TRUE(log_->folderWatches[0]->cancelled);
    model = makeModel();
    ASSERT_EQ(log_->folderWatches.size(), 2U);
    EXPECT_FALSE(log_->folderWatches[1]->cancelled);

    model->setFolderWatch(watched_.path(), false);
    EXPECT_TRUE(log_->folderWatches[1]->cancelled);
    // Switching off hides the folder from the model's answer but leaves its path in the store, so
    // only the switch itself is stored as off.
    EXPECT_EQ(model->watchedFolder(), std::nullopt);
    EXPECT_EQ(stored_.watchedFolder(), watched_.path());
    EXPECT_FALSE(stored_.watchFolder());
}

TEST_F(AppModelBatchTest, WatchedFilesWaitInOrderForAMachineAndBehindARunningBatch)
{
    auto model = makeModel();
    model->setFolderWatch(watched_.path(), true);
    // The log holds the watch by pointer, so this reference stays good while the test goes on.
    const FolderWatch& watch = *log_->folderWatches.back();
    // Plays a file that has settled: it is written and closed first, because the model reads the
    // file itself, and then reported by calling the watch's callback.
    const auto ready = [&](const QString& name) {
        QFile file(QDir(watched_.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G1 X1\n");
        file.close();
        watch.ready(file.fileName());
    };

    // No machine of the folder's own: the file waits, whatever is selected.
    model->selectMachine(mill_);
    ready(QStringLiteral("first.nc"));
    EXPECT_EQ(model->watchedFilesWaiting(), 1);
    EXPECT_EQ(model->lastWatchedFile(), QStringLiteral("first.nc"));
    EXPECT_TRUE(log_->uploads.empty());

    // A batch of the user's starts first; files that settle meanwhile wait behind it, in order.
    model->chooseFiles(jobs({"a.nc", "b.nc"}));
    model->upload(false);
    ready(QStringLiteral("second.nc"));
    ready(QStringLiteral("third.NC"));
    // The waiting files now have a destination, but the user's batch is still running. Setting the
    // machine must not start them, so there is still one upload and all three wait.
    model->setWatchedFolderMachine(router_);
    QTest::qWait(0);
    ASSERT_EQ(log_->uploads.size(), 1U);
    EXPECT_EQ(model->watchedFilesWaiting(), 3);
    endUpload();
    EXPECT_EQ(uploadedNames(), (QStringList{"a.nc", "b.nc"}));
    endUpload();

    // Each end starts the next waiting file, in the order they were reported. The capital
    // extension of the last one is accepted too.
    for (const char* name : {"first.nc", "second.nc", "third.NC"}) {
        ASSERT_EQ(uploadedNames().constLast(), QString::fromLatin1(name));
        EXPECT_EQ(model->transferFileCount(), 0) << "one file at a time";
        EXPECT_EQ(log_->uploads.back()->machine.id(), router_.id()) << "the folder's own machine";
        endUpload();
    }
    EXPECT_EQ(model->watchedFilesWaiting(), 0);
    EXPECT_FALSE(model->isUploading());
    EXPECT_EQ(model->recentFiles().first().fileName(), QStringLiteral("b.nc")) << "watched files are never recent";
}

TEST_F(AppModelBatchTest, AFileSentUnchangedWithin24HoursIsSkippedWithALine)
{
    auto model = makeModel();
    model->setWatchedFolderMachine(mill_);
    model->setFolderWatch(watched_.path(), true);
    const QString path = QDir(watched_.path()).filePath(QStringLiteral("part.nc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G1 X1\n");
    file.close();
    const JobFile part = JobFile::fromLocation(QUrl::fromLocalFile(path));
    // Sent after its last change: the same version.
    now_ = QDateTime::currentDateTimeUtc().addSecs(5);
    stored_.setUploads(QList<UploadRecord>{UploadRecord{mill_.id(), part.id(), part.size, now_}});

    log_->folderWatches.back()->ready(path);
    // Checked without running the event loop: the decision to skip is made within the callback,
    // and the note is there at once.
    EXPECT_TRUE(log_->uploads.empty());
    ASSERT_TRUE(model->transferNote());
    EXPECT_TRUE(model->transferNote()->contains(QStringLiteral("part.nc"))) << model->transferNote()->toStdString();
    EXPECT_TRUE(model->transferNote()->contains(QStringLiteral("Mill 1")));
}

TEST_F(AppModelBatchTest, AFileThatChangesWhileItIsSentGoesAgainOnceSettledAndTheCardSaysSo)
{
    auto model = makeModel();
    model->setWatchedFolderMachine(mill_);
    model->setFolderWatch(watched_.path(), true);
    const QString path = QDir(watched_.path()).filePath(QStringLiteral("part.nc"));
    // Both versions have 6 bytes, so the size cannot give the change away. The file is closed when
    // the lambda returns, before the watch reports it.
    const auto save = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    save("G1 X1\n");
    now_ = QDateTime::currentDateTimeUtc();
    log_->folderWatches.back()->ready(path);
    ASSERT_EQ(log_->uploads.size(), 1U);

    // Saved again while the first version is on its way (same size), and settled before its end.
    QTest::qWait(20);
    save("G1 X2\n");
    log_->folderWatches.back()->ready(path);
    // The upload ends a second after the change, so its record is dated later than the second
    // version. Comparing only those two times would take that version for the one already sent and
    // skip it.
    now_ = QDateTime::currentDateTimeUtc().addSecs(1);
    endUpload();
    ASSERT_EQ(log_->uploads.size(), 2U) << "the record of the first upload is younger than the change";
    ASSERT_TRUE(model->transferNote());
    EXPECT_EQ(*model->transferNote(), QStringLiteral("“part.nc” changed while it was being sent: it goes again."));
    endUpload();

    // Unchanged since: never a third time.
    log_->folderWatches.back()->ready(path);
    EXPECT_EQ(log_->uploads.size(), 2U);
}

// A machine that does not take the connection, and one second between the checks of it.
class WatchedFolderRetryTest : public AppModelBatchTest {
protected:
    // Leaves each test with the same state: one upload was refused by the machine, and its file
    // waits for the next check. The model is built by hand here because the shorter retry interval
    // must be set on the services before they are moved into it.
    void SetUp() override
    {
        EngineServices fakes = services_.make();
        fakes.folderWatching->setTimings(FolderWatchTimings{.retryInterval = 1s});
        model = std::make_unique<AppModel>(
            std::move(fakes), std::make_unique<AppPersistence>(*store_), [this] { return now_; });
        model->setWatchedFolderMachine(mill_);
        // The second value is the limit for waiting, 2 minutes on the model's clock. The second
        // between checks is real time, so a test reaches the limit by moving now_ and not by
        // waiting.
        model->setWatchTimes(5s, 2min);
        model->setFolderWatch(watched_.path(), true);
        QFile file(QDir(watched_.path()).filePath(QStringLiteral("part.nc")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G1 X1\n");
        file.close();
        log_->folderWatches.back()->ready(file.fileName());
        ASSERT_EQ(log_->uploads.size(), 1U);
        // The connection was refused, so nothing was sent; this failure makes the file wait, where
        // a rejected upload would end with an alert.
        endUpload(refused());
    }
    static std::exception_ptr refused()
    {
        return std::make_exception_ptr(ConnectionFailure(
            std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_refused)))));
    }
    // Waits for the next check of the machine and ends it.
    void answerNextCheck(const std::exception_ptr& error = nullptr)
    {
        // Runs the event loop while it waits, which the model's retry timer needs to fire. The 5
        // seconds leave ample room for an interval of one.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return std::any_of(log_->checks.begin(), log_->checks.end(),
                    [](const auto& check) { return !check->ended && !check->cancelled; });
            },
            5000));
        EXPECT_EQ(log_->checks.back()->machine.id(), mill_.id());
        log_->endPendingChecks(error);
        QTest::qWait(0);
    }

    std::unique_ptr<AppModel> model;
};

TEST_F(WatchedFolderRetryTest, TheFileWaitsWithoutAnAlertAndGoesOnceTheMachineAnswers)
{
    ASSERT_TRUE(model->watchedFolderWaitingFor());
    EXPECT_EQ(model->watchedFolderWaitingFor()->id(), mill_.id());
    EXPECT_EQ(model->watchedFilesWaiting(), 1);
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(model->isUploading());

    answerNextCheck(refused());
    EXPECT_EQ(log_->uploads.size(), 1U) << "still away";
    // Half of the 2 minutes have passed, so the file is still waiting when the machine answers.
    now_ = now_.addSecs(60);
    answerNextCheck();
    ASSERT_EQ(log_->uploads.size(), 2U);
    EXPECT_EQ(log_->uploads.back()->file.fileName(), QStringLiteral("part.nc"));
    // The successful check also updates the status of the folder's machine.
    EXPECT_EQ(model->watchedFolderMachine()->status, ConnectionStatus::connected);
    EXPECT_EQ(model->watchedFolderWaitingFor(), std::nullopt);
    endUpload();
    EXPECT_EQ(model->watchedFilesWaiting(), 0);
}

TEST_F(WatchedFolderRetryTest, TheFileIsGivenUpWithALineOnceTheLimitHasPassed)
{
    // The wait began at the fixture's start time, which has not moved since. At 119 seconds a
    // refusal keeps the file waiting; one second later the full 120 are reached, and the next
    // refusal gives it up.
    now_ = now_.addSecs(119);
    answerNextCheck(refused());
    EXPECT_TRUE(model->watchedFolderWaitingFor()) << "a second short of the limit";
    now_ = now_.addSecs(1);
    answerNextCheck(refused());
    EXPECT_EQ(model->watchedFolderWaitingFor(), std::nullopt);
    EXPECT_EQ(model->watchedFilesWaiting(), 0);
    ASSERT_TRUE(model->transferNote());
    EXPECT_EQ(*model->transferNote(), QStringLiteral("“part.nc” was not sent: Mill 1 did not answer for 2 minute(s)."));
    // The checks alone decided this: the file was not tried again, so the refused upload remains
    // the only one.
    EXPECT_EQ(log_->uploads.size(), 1U);
}

} // namespace
} // namespace quorvel
