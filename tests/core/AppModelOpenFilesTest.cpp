// Files the user chose, dropped or opened from outside, as the model takes them: validated by the
// file opener, chosen once each, the others named in the alert, and nothing while an upload runs.
#include "core/AppModel.h"
#include "core/UploadTexts.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <system_error>

namespace quorvel {
namespace {

using namespace testing;

// The fixture builds the model last and so destroys it first, while the store, the services and
// the job folder it was set up with still exist. Keep that order when adding members.
class AppModelOpenFilesTest : public ::testing::Test {
protected:
    // Holds each opening in the log until a test calls finish() on it, so the state between the
    // request and the answer can be checked.
    void SetUp() override { log_->holdOpenings = true; }

    // Puts a real file on disk, since the opener reads what it is given. The QFile closes as the
    // function returns, so the line is written out before the caller uses the location.
    QUrl write(const QString& name) const
    {
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G0 X0\n");
        return QUrl::fromLocalFile(file.fileName());
    }
    // Builds the location without creating the file, so reading it fails with the ENOENT that
    // goneText() expects.
    QUrl absent(const QString& name) const { return QUrl::fromLocalFile(jobs_.filePath(name)); }
    static JobFile opened(const QUrl& location) { return JobFile::fromLocation(location); }
    // The two invisible characters around the name are Unicode direction isolates, which keep a
    // file name from reordering the sentence around it. The ending is taken from the system's own
    // message, so the comparison holds whatever wording the platform uses.
    static QString goneText()
    {
        return QStringLiteral("Could not read \u201C\u2068gone.nc\u2069\u201D: ")
            + QString::fromStdString(std::generic_category().message(ENOENT));
    }

    // Opens the locations and lets the opener answer.
    void open(const QList<QUrl>& locations)
    {
        model_->openFiles(locations);
        // Guards back() on an empty list. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_FALSE(log_->openings.empty());
        log_->openings.back()->finish();
    }

    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    FakeServices services_;
    std::shared_ptr<ServiceLog> log_ = services_.log;
    QTemporaryDir jobs_;
    std::unique_ptr<AppModel> model_
        = std::make_unique<AppModel>(services_.make(), std::make_unique<AppPersistence>(*store_));
};

TEST_F(AppModelOpenFilesTest, TheFilesAreChosenOnlyOnceTheOpenerHasReadThem)
{
    const QUrl part = write(QStringLiteral("part.nc"));
    model_->openFiles({part});
    ASSERT_EQ(log_->openings.size(), 1U);
    EXPECT_EQ(log_->openings[0]->locations, QList<QUrl>{part});
    // Asking alone chooses nothing; the selection appears with finish() below.
    EXPECT_EQ(model_->selectedFile(), std::nullopt);

    log_->openings[0]->finish();
    EXPECT_EQ(model_->selectedFile(), opened(part));
    EXPECT_EQ(model_->recentFiles(), QList<JobFile>{opened(part)});
    EXPECT_EQ(model_->errorMessage(), std::nullopt);

    // An empty list never reaches the opener, so the count stays at the one opening from before.
    model_->openFiles({});
    EXPECT_EQ(log_->openings.size(), 1U) << "nothing to read";
}

TEST_F(AppModelOpenFilesTest, AFileThatIsNoJobFileIsNamedInTheAlertAndTheChoiceStays)
{
    const QUrl part = write(QStringLiteral("part.nc"));
    open({part});
    const QUrl notes = write(QStringLiteral("notes.txt"));
    // The first expected text comes from running the same validation directly on the one location,
    // the second from the file system's message.
    const std::pair<QUrl, QString> cases[] = {
        {notes, UploadTexts::locationError(notes, openLocations({notes})[0].error)},
        {absent(QStringLiteral("gone.nc")), goneText()},
    };
    for (const auto& [location, text] : cases) {
        open({location});
        EXPECT_EQ(model_->selectedFile(), opened(part)) << location.toString().toStdString();
        EXPECT_EQ(model_->errorMessage(), text);
    }
}

TEST_F(AppModelOpenFilesTest, SeveralAreChosenTogetherEachOnceAndTheRefusedOnesNamedLineByLine)
{
    const QUrl a = write(QStringLiteral("a.nc"));
    const QUrl b = write(QStringLiteral("b.gcode"));
    const QUrl notes = write(QStringLiteral("notes.txt"));
    // Five locations go in: a.nc twice, one with a refused extension, one missing, and b.gcode.
    // Two files are chosen, in the order given, and two lines reach the alert.
    open({a, notes, a, absent(QStringLiteral("gone.nc")), b});

    EXPECT_EQ(model_->selectedFiles(), (QList<JobFile>{opened(a), opened(b)}));
    EXPECT_EQ(model_->selectedFile(), opened(a));
    EXPECT_TRUE(model_->recentFiles().isEmpty()) << "files sent together become recent once they arrive";
    ASSERT_TRUE(model_->errorMessage());
    const QStringList lines = model_->errorMessage()->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    // The extension's text does not say which file it means; the file system's does.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("notes.txt: "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], goneText());

    // One job file among them is chosen alone.
    open({notes, a});
    // With notes.txt refused, one file is left, and a single choice becomes recent at once, unlike
    // the pair above.
    EXPECT_EQ(model_->selectedFiles(), QList<JobFile>{opened(a)});
    EXPECT_EQ(model_->recentFiles(), QList<JobFile>{opened(a)});
}

TEST_F(AppModelOpenFilesTest, NothingIsOpenedWhileAnUploadRunsNorChosenWhenOneBeganMeanwhile)
{
    const QUrl part = write(QStringLiteral("part.nc"));
    const QUrl other = write(QStringLiteral("other.nc"));
    open({part});
    model_->selectMachine(Machine{
        QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("192.168.1.20"), 2222, ConnectionStatus::connected});
    log_->endPendingChecks();

    // The opening is asked for before the upload starts and answered after it. The late answer
    // must leave part.nc chosen and show the lock text instead.
    model_->openFiles({other});
    model_->upload(true);
    ASSERT_TRUE(model_->isUploading());
    log_->openings.back()->finish();
    EXPECT_EQ(model_->selectedFile(), opened(part));
    EXPECT_EQ(model_->errorMessage(), UploadTexts::uploadLock());

    // Cleared so that the first pass below proves openFiles sets the text itself, rather than
    // finding the one left by the late answer.
    model_->setErrorMessage(std::nullopt);
    const std::size_t asked = log_->openings.size();
    // One file and several are both turned away before the opener is asked, so the number of
    // openings does not move.
    for (const QList<QUrl>& locations : {QList<QUrl>{other}, QList<QUrl>{other, part}}) {
        model_->openFiles(locations);
        EXPECT_EQ(log_->openings.size(), asked);
        EXPECT_EQ(model_->errorMessage(), UploadTexts::uploadLock());
    }
    EXPECT_EQ(model_->selectedFile(), opened(part));
}

TEST_F(AppModelOpenFilesTest, ANewerChoiceReplacesOneStillBeingRead)
{
    const QUrl first = write(QStringLiteral("first.nc"));
    const QUrl second = write(QStringLiteral("second.nc"));
    model_->openFiles({first});
    model_->openFiles({second});
    ASSERT_EQ(log_->openings.size(), 2U);
    EXPECT_TRUE(log_->openings[0]->cancelled);

    log_->openings[1]->finish();
    // The older opening finishes last, the order in which a stale answer could overwrite the newer
    // choice.
    log_->openings[0]->finish();
    EXPECT_EQ(model_->selectedFile(), opened(second));
    EXPECT_EQ(model_->recentFiles(), QList<JobFile>{opened(second)});
}

} // namespace
} // namespace quorvel
