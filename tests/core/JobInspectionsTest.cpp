// The chosen files' inspections and the rapid rate, through the model with fake services.
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include "base/FileSystemError.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace quorvel {
namespace {

using namespace testing;
using State = JobInspections::State;

// What is not set here keeps its default, so two calls with the same tools give equal inspections.
// The tests deliver one and compare the entry with another.
JobInspection millimetreJob(QList<int> tools)
{
    JobSummary summary;
    summary.tools = std::move(tools);
    summary.lineCount = 12;
    JobInspection inspection;
    inspection.summary = summary;
    return inspection;
}

// Drives a real model over fake services. Starting a reading only adds a record to the log; it
// stays unfinished until the test calls deliver() or fail() on that record, which lets a test look
// at the state in between.
class JobInspectionsTest : public ::testing::Test {
protected:
    // Each model gets a persistence of its own over the one store, so building a second model
    // stands for a restart with the settings kept.
    std::unique_ptr<AppModel> makeModel(EngineServices services)
    {
        return std::make_unique<AppModel>(std::move(services), std::make_unique<AppPersistence>(*store_));
    }

    // Lists the readings in the order they were begun, including cancelled ones, because a record
    // stays in the log after it is cancelled.
    [[nodiscard]] QList<JobFile> inspectedFiles() const
    {
        QList<JobFile> files;
        for (const auto& inspection : log_->inspections) {
            files << inspection->file;
        }
        return files;
    }

    // The order of these members matters: the model's initialiser uses the store and the services,
    // and the model, declared last, is destroyed before them.
    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    FakeServices services_;
    std::shared_ptr<ServiceLog> log_ = services_.log;
    JobFileFolder jobs_;
    const JobFile face_ = jobs_.write(QStringLiteral("face.nc"), "G21 G0 X0\n");
    const JobFile pocket_ = jobs_.write(QStringLiteral("pocket.nc"), "G21 G1 X4 F300\n");
    const JobFile drill_ = jobs_.write(QStringLiteral("drill.nc"), "G21 G81 Z-2\n");
    std::unique_ptr<AppModel> model_ = makeModel(services_.make());
};

TEST_F(JobInspectionsTest, AChosenFileIsReadOnceAndItsInspectionBecomesItsEntry)
{
    const JobInspections& inspections = model_->inspections();
    QSignalSpy changed(&inspections, &JobInspections::changed);
    // What a window hears of the choice already finds the file being read.
    std::optional<State> stateWhenChosen;
    QObject::connect(model_.get(), &AppModel::selectedFileChanged, [&] {
        const JobInspections::Entry* entry = inspections.entry(face_);
        stateWhenChosen = entry ? std::optional(entry->state) : std::nullopt;
    });

    model_->chooseFile(face_);
    model_->chooseFile(face_);

    ASSERT_EQ(inspectedFiles(), QList{face_}) << "the same file again is not read again";
    EXPECT_EQ(stateWhenChosen, State::reading);
    // One signal for the start of the reading. The second choice of the same file adds none.
    EXPECT_EQ(changed.size(), 1);

    log_->inspections.front()->deliver(millimetreJob({1, 4}));

    // The entry is looked up again after the delivery instead of keeping a pointer from before the
    // change.
    const JobInspections::Entry* entry = inspections.entry(face_);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, State::ready);
    EXPECT_EQ(entry->inspection, millimetreJob({1, 4}));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.last().front().value<JobFile>(), face_);
    EXPECT_EQ(inspections.entry(pocket_), nullptr) << "not chosen";
}

TEST_F(JobInspectionsTest, ChoosingAnotherFileStopsAndForgetsTheFirst)
{
    model_->chooseFile(face_);
    model_->chooseFile(pocket_);

    ASSERT_EQ(inspectedFiles(), (QList{face_, pocket_}));
    EXPECT_TRUE(log_->inspections[0]->cancelled);
    EXPECT_FALSE(log_->inspections[1]->cancelled);
    EXPECT_EQ(model_->inspections().entry(face_), nullptr);
    EXPECT_EQ(model_->inspections().entry(pocket_)->state, State::reading);

    model_->chooseFile(face_);
    // The first reading was cancelled and its entry dropped, so going back to the file begins a
    // third one, which in turn stops the second.
    ASSERT_EQ(log_->inspections.size(), 3U) << "a forgotten file is read afresh";
    EXPECT_TRUE(log_->inspections[1]->cancelled);
}

TEST_F(JobInspectionsTest, ABatchFollowsEachOfItsFilesUntilOneIsChosenAlone)
{
    model_->chooseFiles({face_, pocket_, drill_});
    ASSERT_EQ(inspectedFiles(), (QList{face_, pocket_, drill_}));
    // The records follow the order of the batch, so index 1 is the pocket. Finishing it out of
    // turn must leave the others reading.
    log_->inspections[1]->deliver(millimetreJob({2}));
    EXPECT_EQ(model_->inspections().entry(face_)->state, State::reading);
    EXPECT_EQ(model_->inspections().entry(pocket_)->state, State::ready);

    // Only the face leaves the batch. The pocket keeps its finished result and the drill its
    // running reading, so the log does not grow.
    model_->chooseFiles({pocket_, drill_});
    EXPECT_EQ(log_->inspections.size(), 3U) << "files still chosen keep their reading";
    EXPECT_TRUE(log_->inspections[0]->cancelled);
    EXPECT_EQ(model_->inspections().entry(pocket_)->inspection, millimetreJob({2}));

    // The batch's first file alone: the others go although the selected file stays the same.
    model_->chooseFile(pocket_);
    EXPECT_EQ(log_->inspections.size(), 3U);
    EXPECT_TRUE(log_->inspections[2]->cancelled);
    EXPECT_EQ(model_->inspections().entry(drill_), nullptr);
    EXPECT_EQ(model_->inspections().entry(pocket_)->state, State::ready);
}

TEST_F(JobInspectionsTest, AFileThatChangedOnDiskIsReadAgain)
{
    const QDateTime noon = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    // All three share one URL. The second differs from the first only in size and the third only
    // in time, and either difference is enough to make it another file.
    const JobFile chosen{face_.url, face_.size, noon};
    const JobFile longer{face_.url, face_.size + 1, noon};
    const JobFile later{face_.url, face_.size, noon.addSecs(1)};

    model_->chooseFile(chosen);
    log_->inspections.back()->deliver(millimetreJob({1}));
    for (const JobFile& changed : {longer, later}) {
        model_->chooseFile(changed);
        EXPECT_EQ(inspectedFiles().back(), changed);
        EXPECT_EQ(model_->inspections().entry(changed)->state, State::reading);
    }
    // One reading for the first choice and one for each of the two changes.
    EXPECT_EQ(log_->inspections.size(), 3U);
    // Entries are found by the whole JobFile, so the old size and time no longer match although
    // the URL does.
    EXPECT_EQ(model_->inspections().entry(chosen), nullptr);
}

TEST_F(JobInspectionsTest, AFailedReadingIsUnreadableWithItsReason)
{
    QSignalSpy changed(&model_->inspections(), &JobInspections::changed);
    model_->chooseFiles({face_, pocket_});
    const auto denied = std::make_exception_ptr(FileSystemError(QStringLiteral("Permission denied")));
    log_->inspections[0]->fail(denied);
    // A default inspection has no G-code in it. The reading still succeeded, so the entry is
    // ready; unreadable is kept for a reading that failed.
    log_->inspections[1]->deliver(JobInspection{});

    const JobInspections::Entry* face = model_->inspections().entry(face_);
    EXPECT_EQ(face->state, State::unreadable);
    EXPECT_EQ(face->error, describeError(denied));
    EXPECT_EQ(model_->inspections().entry(pocket_)->state, State::ready) << "its bytes are no G-code";
    EXPECT_FALSE(model_->inspections().entry(pocket_)->inspection.isGcode());
    EXPECT_EQ(changed.size(), 4) << "two readings begun, two ended";
}

TEST_F(JobInspectionsTest, NothingIsReadWithoutAnInspectorAndNoReadingOutlivesTheModel)
{
    model_->chooseFiles({face_, pocket_});
    // The test shares ownership of the log, so the records can still be examined once the model is
    // gone.
    model_.reset();
    ASSERT_EQ(log_->inspections.size(), 2U);
    for (const auto& inspection : log_->inspections) {
        EXPECT_TRUE(inspection->cancelled);
    }

    EngineServices without = services_.make();
    // Without an inspector a chosen file gets no entry at all, not one that waits for ever, and
    // the log stays at the two earlier readings.
    without.inspector.reset();
    model_ = makeModel(std::move(without));
    model_->chooseFile(face_);
    EXPECT_EQ(model_->inspections().entry(face_), nullptr);
    EXPECT_EQ(log_->inspections.size(), 2U);
}

TEST_F(JobInspectionsTest, TheRapidRateIsStoredAndKeptInRange)
{
    QSignalSpy changed(model_.get(), &AppModel::rapidMillimetresPerMinuteChanged);
    EXPECT_EQ(model_->rapidMillimetresPerMinute(), JobSummary::defaultRapidMillimetresPerMinute);

    model_->setRapidMillimetresPerMinute(2500);
    model_->setRapidMillimetresPerMinute(2500);
    EXPECT_EQ(changed.size(), 1);
    model_ = makeModel(services_.make());
    EXPECT_EQ(model_->rapidMillimetresPerMinute(), 2500) << "after a restart";

    // The first spy watched the model that has just been replaced, so the new one needs its own.
    QSignalSpy changedAgain(model_.get(), &AppModel::rapidMillimetresPerMinuteChanged);
    // Starting from 2500, 0 is raised to 1 and signals; -40 also gives 1, so nothing changes. 1e9
    // is lowered to 100000 and signals; NaN gives the upper limit too, again without a change.
    // That makes two signals for four calls.
    const std::pair<double, double> cases[] = {{0, 1}, {-40, 1}, {1e9, 100000}, {std::nan(""), 100000}};
    for (const auto& [given, kept] : cases) {
        model_->setRapidMillimetresPerMinute(given);
        EXPECT_EQ(model_->rapidMillimetresPerMinute(), kept) << given;
    }
    EXPECT_EQ(changedAgain.size(), 2);
}

} // namespace
} // namespace quorvel
