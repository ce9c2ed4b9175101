// The history of uploads: failures kept in a list of their own beside the arrivals, both read
// together newest first, and sending the file of an upload again.
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include "core/UploadTexts.h"
#include "values/UploadError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace testing;

// Each test drives a real AppModel over a temporary store, with fake services and a clock the test
// sets. An upload stays open until the test ends it through services_.log, so a test decides when
// it ends and how. Checks on stored_ read the store itself and not what the model holds in memory.
class UploadHistoryTest : public ::testing::Test {
protected:
    UploadHistoryTest()
    {
        // The model gets an AppPersistence of its own over the same store that stored_ reads. The
        // clock returns now_ afresh at each call, so a test moves time just by assigning now_.
        model_ = std::make_unique<AppModel>(
            services_.make(), std::make_unique<AppPersistence>(*store_), [this] { return now_; });
        model_->selectMachine(mill_);
        services_.log->endPendingChecks();
    }

    // The file really exists on disk with size bytes in it, which is the size an upload record is
    // later expected to carry. Asking for the same name again overwrites the file under the same
    // path.
    JobFile job(const QString& name, qint64 size = 10)
    {
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'G'));
        file.close();
        return JobFile::fromLocation(QUrl::fromLocalFile(file.fileName()));
    }

    // Uploads the file to the selected machine and ends its upload with the error, or as arrived.
    void send(const JobFile& file, const std::exception_ptr& error = nullptr)
    {
        // The file has to be chosen before the upload starts. The upload just started is the last
        // in the log, so back() is the one to end; a null error ends it as arrived.
        model_->chooseFile(file);
        model_->upload(true);
        services_.log->uploads.back()->end(error);
    }

    // The order of these members matters: store_ is opened from file_, and stored_ refers to
    // *store_. model_ comes last and so is destroyed first, while the store, the services and the
    // clock it uses still exist.
    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    AppPersistence stored_{*store_};
    FakeServices services_;
    QDateTime now_ = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00.000Z"), Qt::ISODateWithMs);
    QTemporaryDir jobs_;
    const Machine mill_{
        QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("192.168.1.20"), 2222, ConnectionStatus::discovered};
    std::unique_ptr<AppModel> model_;
};

TEST_F(UploadHistoryTest, FailuresAreKeptApartFromArrivalsAndReadTogetherNewestFirst)
{
    const JobFile bracket = job(QStringLiteral("bracket.nc"), 10);
    const JobFile lid = job(QStringLiteral("lid.nc"), 20);
    send(bracket);
    now_ = now_.addSecs(60);
    send(lid, std::make_exception_ptr(UploadError::rejected(QStringLiteral("SD card full"))));
    now_ = now_.addSecs(60);
    // A cancel is the user's own doing: it is no failure.
    model_->chooseFile(lid);
    model_->upload(true);
    model_->cancelUpload();
    services_.log->uploads.back()->end(std::make_exception_ptr(UploadError::cancelled()));

    // The clock stands at 12:02:00 by now: bracket.nc arrived 120 seconds earlier, at 12:00:00,
    // and lid.nc failed 60 seconds earlier, at 12:01:00. The cancel at 12:02:00 must show up in
    // neither list.
    const UploadRecord arrival{mill_.id(), bracket.id(), 10, now_.addSecs(-120)};
    EXPECT_EQ(stored_.uploads(), QList<UploadRecord>{arrival});
    const FailedUpload failure{
        {mill_.id(), lid.id(), 20, now_.addSecs(-60)}, QStringLiteral("The machine rejected the upload: SD card full")};
    EXPECT_EQ(stored_.failedUploads(), QList<FailedUpload>{failure});
    // The duplicate rule reads the arrivals only.
    model_->chooseFile(lid);
    // lid.nc has failed once and been cancelled once on this machine but never arrived, so sending
    // it needs no warning.
    EXPECT_FALSE(model_->isRecentDuplicate());
    // The failure of 12:01:00 comes before the arrival of 12:00:00. An entry without a reason is
    // an arrival.
    EXPECT_EQ(
        model_->uploadHistory(), (QList<HistoryEntry>{{failure.upload, failure.reason}, {arrival, std::nullopt}}));

    // Under a key of its own, the reason beside the record's members.
    const QJsonArray stored
        = QJsonDocument::fromJson(store_->data(QString::fromLatin1(AppPersistence::failedUploadsKey)).value()).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).toObject().value(QStringLiteral("reason")).toString(), failure.reason);
    EXPECT_EQ(stored.at(0).toObject().value(QStringLiteral("filePath")).toString(), lid.id());
}

TEST_F(UploadHistoryTest, OnlyTheFiftyNewestFailuresStayAndAnUnreadableListReadsAsNone)
{
    const JobFile file = job(QStringLiteral("part.nc"));
    // One failure more than the limit, each a second after the last, so that just the oldest has
    // to go. With a limit of 50 they fall at seconds 1 to 51, and 2 to 51 stay.
    for (int n = 0; n < UploadHistory::failureLimit + 1; ++n) {
        now_ = now_.addSecs(1);
        send(file, std::make_exception_ptr(UploadError::timedOut()));
    }
    const QList<FailedUpload> failures = stored_.failedUploads().value();
    ASSERT_EQ(failures.size(), UploadHistory::failureLimit);
    EXPECT_EQ(failures.front().upload.uploadedAt, now_);
    // The oldest one kept lies limit - 1 seconds before the newest: 49 seconds for a limit of 50.
    EXPECT_EQ(failures.back().upload.uploadedAt, now_.addSecs(1 - UploadHistory::failureLimit));

    // One entry without its reason: the whole list reads as none, the arrivals stay.
    send(file);
    // The entry has the members of an upload record and lacks only the reason, so the missing
    // reason alone makes it unreadable.
    store_->setData(QString::fromLatin1(AppPersistence::failedUploadsKey),
        R"([{"machineID":"192.168.1.20:2222","filePath":"/p.nc","fileSize":1,"uploadedAt":1.5}])");
    EXPECT_EQ(stored_.failedUploads(), std::nullopt);
    // The one entry is the arrival sent just above; a list of failures that can't be read must not
    // take the arrivals down with it.
    EXPECT_EQ(model_->uploadHistory().size(), 1);
}

TEST_F(UploadHistoryTest, SendingAgainChoosesTheMachineAndTheFileAndOpensTheSheet)
{
    const JobFile bracket = job(QStringLiteral("bracket.nc"));
    send(bracket);
    const Machine router{QStringLiteral("Bench Router"), std::nullopt, QStringLiteral("192.168.1.30"), 2222,
        ConnectionStatus::discovered};
    // Both the machine and the file are moved away first, so the checks below can pass only if
    // sendAgain sets both back.
    model_->selectMachine(router);
    model_->chooseFile(job(QStringLiteral("other.nc")));

    model_->sendAgain(bracket.id(), mill_.id());
    EXPECT_EQ(model_->selectedMachine()->id(), mill_.id());
    EXPECT_EQ(model_->selectedFile(), bracket);
    EXPECT_TRUE(model_->showConfirmation());
    // The file arrived on this machine at the very same now_, so sending it again counts as a
    // duplicate.
    EXPECT_TRUE(model_->isRecentDuplicate());
}

TEST_F(UploadHistoryTest, SendingAgainToAMachineNoLongerListedEntersItByHand)
{
    const JobFile bracket = job(QStringLiteral("bracket.nc"));
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2223, QStringLiteral("Lathe"));
    send(bracket);
    model_->discover();
    model_->selectMachine(mill_);
    model_->discover();
    // The lathe has to be off the list before the file is sent again, or sendAgain could simply
    // pick it there.
    ASSERT_EQ(model_->machines().size(), 1);

    model_->sendAgain(bracket.id(), QStringLiteral("10.0.0.7:2223"));
    ASSERT_TRUE(model_->selectedMachine());
    EXPECT_EQ(model_->selectedMachine()->name, QStringLiteral("Lathe"));
    EXPECT_EQ(model_->selectedMachine()->id(), QStringLiteral("10.0.0.7:2223"));
    EXPECT_TRUE(model_->showConfirmation());
}

TEST_F(UploadHistoryTest, SendingAgainOpensNoSheetForAFileThatIsGoneNorWhileAnUploadRuns)
{
    const JobFile bracket = job(QStringLiteral("bracket.nc"));
    send(bracket);
    // The id of a JobFile is its path, so it serves here to delete the file.
    ASSERT_TRUE(QFile::remove(bracket.id()));
    // Cleared so that the message found below can come only from sendAgain.
    model_->setErrorMessage(std::nullopt);

    model_->sendAgain(bracket.id(), mill_.id());
    EXPECT_FALSE(model_->showConfirmation());
    EXPECT_TRUE(model_->errorMessage().has_value());
    // Nor while an upload runs, whose machine stays selected.
    model_->chooseFile(job(QStringLiteral("lid.nc")));
    // Started without send(), which would end the upload at once; this one has to be still
    // running.
    model_->upload(true);
    // bracket.nc is still gone, yet the message expected is the upload lock's: the running upload
    // decides before the missing file does.
    model_->sendAgain(bracket.id(), QStringLiteral("10.0.0.7:2222"));
    EXPECT_EQ(model_->selectedMachine()->id(), mill_.id());
    EXPECT_EQ(model_->errorMessage(), UploadTexts::uploadLock());
    services_.log->uploads.back()->end();
    // A record the store mangled selects no other machine.
    model_->setErrorMessage(std::nullopt);
    // The file exists this time, so only the unusable machine id can keep the sheet closed.
    model_->sendAgain(job(QStringLiteral("lid.nc")).id(), QStringLiteral("not a machine"));
    EXPECT_EQ(model_->selectedMachine()->id(), mill_.id());
    EXPECT_FALSE(model_->showConfirmation());
}

} // namespace
} // namespace quorvel
