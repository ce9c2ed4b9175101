// Several files on the sheet and the transfer card, drops of several files, the watched folder's
// card and settings, and the desktop notice at an upload's end, over fake services.
#include "base/InertText.h"
#include "core/AppPersistence.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/DetailColumn.h"
#include "ui/ElidedLabel.h"
#include "ui/SettingsView.h"
#include "ui/UploadConfirmationView.h"
#include "ui/UploadNoticeSender.h"
#include "ui/WatchedFolderCard.h"
#include "update/UpdateChecker.h"
#include "values/ConnectionFailure.h"
#include "values/UploadError.h"
#include "values/UploadNotifying.h"
#include "values/UploadRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <system_error>

namespace quorvel::testing {
namespace {

using Phase = TransferProgress::Phase;

class BatchAndWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view works directly on the harness's model, without the whole application. It is
        // declared after the harness and so is destroyed before it.
        view = std::make_unique<ContentView>(*harness.model);
        view->resize(1000, 900);
        view->show();
        harness.model->selectMachine(machine(QStringLiteral("Mill 1")));
        // Ends the check of the selected machine without an error, so each test starts with a
        // machine that answers.
        harness.services.log->endPendingChecks();
    }

    QList<JobFile> chooseFiles(int count) const
    {
        QList<JobFile> files;
        // Names count from 1 while the list counts from 0: files[1] is "part 2.nc" with 2000
        // bytes. The differing sizes let a test tell which file an amount belongs to.
        for (int index = 1; index <= count; ++index) {
            files << harness.workspace.jobFile(QStringLiteral("part %1.nc").arg(index), qint64{1000} * index);
        }
        harness.model->chooseFiles(files);
        return files;
    }

    [[nodiscard]] QString text(const QWidget& parent, const char* name) const
    {
        return child<QLabel>(parent, QString::fromLatin1(name))->text();
    }

    ModelHarness harness;
    std::unique_ptr<ContentView> view;
};

TEST_F(BatchAndWatchTest, TheSheetListsEveryFileWithItsOwnWarningAndOneTickForAll)
{
    const QList<JobFile> files = chooseFiles(3);
    // A record with the selected machine's id and the second file's id and size, dated 600 seconds
    // ago, makes that file alone a duplicate. It is stored before the sheet opens.
    harness.model->persistence().setUploads(QList<UploadRecord>{{harness.model->selectedMachine()->id(), files[1].id(),
        files[1].size, QDateTime::currentDateTimeUtc().addSecs(-600)}});
    harness.model->prepareUpload();
    UploadConfirmationView* sheet = view->confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    settle();

    EXPECT_EQ(text(*sheet, "sheetSubtitle"), QStringLiteral("This sends the files only. It will not start a job."));
    // The one file's rows give way to the list.
    EXPECT_FALSE(child<QLabel>(*sheet, QStringLiteral("fileNameValue"))->isVisible());
    // The rows are expected in the order in which the files were chosen, which is what lets the
    // loop compare them by index.
    const QList<QWidget*> rows = visibleChildren<QWidget>(*sheet, QStringLiteral("batchFileRow"));
    ASSERT_EQ(rows.size(), 3);
    for (int index = 0; index < 3; ++index) {
        const QWidget& row = *rows[index];
        // Labels show file names as inertText() returns them, so the expected texts are built
        // through it too.
        EXPECT_EQ(text(row, "batchFileName"), inertText(files[index].fileName()));
        EXPECT_EQ(text(row, "batchRemotePath"), inertText(QStringLiteral("/sd/gcodes/") + files[index].fileName()));
        EXPECT_EQ(child<QWidget>(row, QStringLiteral("batchDuplicateWarning"))->isVisible(), index == 1) << index;
    }
    // The first file has 1000 bytes, and sizes count in thousands, not in 1024s.
    EXPECT_EQ(text(*rows[0], "batchFileSize"), QStringLiteral("1 kB"));
    // One duplicate among the three is enough for the warning that covers the whole sheet and
    // holds back its upload button.
    EXPECT_TRUE(child<QWidget>(*sheet, QStringLiteral("duplicateWarning"))->isVisible());

    auto* upload = child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton"));
    EXPECT_FALSE(upload->isEnabled());
    auto* again = child<QCheckBox>(*sheet, QStringLiteral("uploadAgainToggle"));
    // A check box reacts only to clicks on its box and label. The default click in the middle of a
    // wide widget could miss both, so this one aims near the left edge.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(8, again->height() / 2));
    ASSERT_TRUE(upload->isEnabled());
    QTest::mouseClick(upload, Qt::LeftButton);
    // Files go one at a time: three were confirmed, but only the first has an upload so far.
    ASSERT_EQ(harness.services.log->uploads.size(), 1U);
    EXPECT_EQ(harness.services.log->uploads[0]->file, files[0]);
}

TEST_F(BatchAndWatchTest, TheTransferCardSaysWhichFileOfHowManyBesideThePhase)
{
    chooseFiles(5);
    harness.model->upload(false);
    settle();
    // The same label is followed through the whole test, so the card has to update it in place
    // from file to file.
    auto* position = child<QLabel>(*view, QStringLiteral("transferPosition"));
    EXPECT_TRUE(position->isVisible());
    EXPECT_EQ(position->text(), QStringLiteral("File 1 of 5"));

    // Ending the first upload without an error starts the next file, and back() then means the
    // upload of "part 2.nc".
    harness.services.log->uploads.back()->end();
    settle();
    // The amounts match the second file's 2000 bytes. They move within that file and leave "File 2
    // of 5" as it is.
    harness.services.log->uploads.back()->progress({Phase::uploading, 500, 2000, 1000});
    EXPECT_EQ(position->text(), QStringLiteral("File 2 of 5"));
    EXPECT_EQ(text(*view, "transferTitle"), QStringLiteral("Uploading"));
    // The label may shorten what it paints, depending on its width; fullText() gives the whole
    // text.
    EXPECT_EQ(child<ElidedLabel>(*view, QStringLiteral("transferSubject"))->fullText(),
        QStringLiteral("%1 to %2").arg(inertText(QStringLiteral("part 2.nc")), inertText(QStringLiteral("Mill 1"))));

    // Three chunks went out before it failed: the card keeps what the machine asked for.
    harness.services.log->uploads.back()->progress({Phase::uploading, 1000, 2000, 1000});
    harness.services.log->uploads.back()->end(std::make_exception_ptr(UploadError::timedOut()));
    settle();
    EXPECT_EQ(text(*view, "transferTitle"), QStringLiteral("Upload failed"));
    EXPECT_EQ(text(*view, "transferAmounts"), QStringLiteral("1 kB of 2 kB"));
    // The counts add up to the batch: one arrived, one failed and three were never sent, which
    // makes five.
    EXPECT_EQ(text(*view, "transferFailure"),
        QStringLiteral("\u201Cpart 2.nc\u201D did not arrive: The machine did not respond before the upload timed "
                       "out.\nArrived (1 of 5): part 1.nc.\nNot sent (3): part 3.nc, part 4.nc, part 5.nc."));
    // The alert is closed before the button on the card is used.
    QTest::mouseClick(child<QPushButton>(*view->errorAlert(), QStringLiteral("okButton")), Qt::LeftButton);

    // The rest: the file that failed and the three after it, at once.
    auto* sendRest = child<QPushButton>(*view, QStringLiteral("sendRestButton"));
    ASSERT_TRUE(sendRest->isVisible());
    QTest::mouseClick(sendRest, Qt::LeftButton);
    ASSERT_EQ(harness.services.log->uploads.back()->file.fileName(), QStringLiteral("part 2.nc"));
    // The rest is a batch of its own and counts from 1 again: five files less the one that arrived
    // leave four.
    EXPECT_EQ(position->text(), QStringLiteral("File 1 of 4"));
    harness.model->cancelUpload();
    // Cancelling only asks for the end. The fake upload must report the cancelled error itself
    // before the transfer is over.
    harness.services.log->uploads.back()->end(std::make_exception_ptr(UploadError::cancelled()));
    // The cancelled upload leaves an alert as well, which is closed before the next choice.
    QTest::mouseClick(child<QPushButton>(*view->errorAlert(), QStringLiteral("okButton")), Qt::LeftButton);

    // One file: no position, as before.
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("alone.nc")));
    harness.model->upload(true);
    settle();
    EXPECT_FALSE(position->isVisible());
}

TEST_F(BatchAndWatchTest, DroppingSeveralFilesChoosesThemAllAndNamesTheOnesRefused)
{
    const JobFile first = harness.workspace.jobFile(QStringLiteral("first.nc"));
    // The capital extension shows that the file type is matched without regard to case.
    const JobFile second = harness.workspace.jobFile(QStringLiteral("second.CNC"));
    harness.workspace.writeFile(QStringLiteral("notes.txt"), 10);
    QMimeData data;
    // The refused file stands between the two accepted ones, so the test also shows that leaving
    // it out keeps the order of the others.
    data.setUrls({QUrl::fromLocalFile(first.id()), QUrl::fromLocalFile(harness.workspace.path("notes.txt")),
        QUrl::fromLocalFile(second.id())});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the result can be checked on the next line, and the event
    // may live on the stack.
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &drop);

    // One refused file does not spoil the drop: the two good ones are chosen, and the error names
    // the third.
    EXPECT_EQ(harness.model->selectedFiles(), (QList<JobFile>{first, second}));
    ASSERT_TRUE(harness.model->errorMessage());
    EXPECT_TRUE(harness.model->errorMessage()->contains(QStringLiteral("notes.txt")));
    EXPECT_EQ(text(*view, "fileName"),
        QStringLiteral("2 files: %1, %2")
            .arg(inertText(QStringLiteral("first.nc")), inertText(QStringLiteral("second.CNC"))));
}

TEST_F(BatchAndWatchTest, TheWatchedFolderShowsAboveTheRecentFilesWithItsLastFile)
{
    // The card exists from the start and is only hidden, so the same pointer serves before and
    // after the watch is turned on.
    auto* card = child<WatchedFolderCard>(*view, QStringLiteral("watchedFolderCard"));
    EXPECT_FALSE(card->isVisible()) << "off by default";

    const QString folder = QDir::homePath() + QStringLiteral("/cam-out");
    // The machine is set before the watch starts, so the first file taken already has somewhere to
    // go.
    harness.model->setWatchedFolderMachine(harness.model->selectedMachine());
    harness.model->setFolderWatch(folder, true);
    EXPECT_TRUE(card->isVisible());
    // A folder below the home directory is shortened: the home path followed by "/cam-out" reads
    // "~/cam-out".
    EXPECT_EQ(child<ElidedLabel>(*card, QStringLiteral("watchedFolderHeading"))->fullText(),
        QStringLiteral("Watching %1 \u2192 %2")
            .arg(inertText(QStringLiteral("~/cam-out")), inertText(QStringLiteral("Mill 1"))));

    const JobFile taken = harness.workspace.jobFile(QStringLiteral("bracket.nc"));
    // The fake watch reports a file as ready, and its upload starts at once, with no sheet to
    // confirm.
    harness.services.log->folderWatches.back()->ready(taken.id());
    EXPECT_EQ(harness.services.log->uploads.back()->file.id(), taken.id());
    EXPECT_EQ(child<ElidedLabel>(*card, QStringLiteral("watchedFolderLastFile"))->fullText(),
        QStringLiteral("Last file taken: %1").arg(inertText(QStringLiteral("bracket.nc"))));

    harness.model->setFolderWatch(folder, false);
    EXPECT_FALSE(card->isVisible());
}

TEST_F(BatchAndWatchTest, SettingsTurnTheWatchedFolderAndTheNoticesOnAndOff)
{
    const UpdateChecker checker(std::nullopt, harness.workspace.store());
    SettingsView settings(harness.workspace.store(), *harness.model, checker);
    int panels = 0;
    const QString folder = harness.workspace.path(QString());
    // Stands in for the folder dialog. The first call answers like a cancelled panel, later ones
    // with the folder, and the count shows how often the user was asked.
    settings.setFolderPicker([&](QWidget*, const QString&) -> std::optional<QString> {
        ++panels;
        return panels == 1 ? std::nullopt : std::optional<QString>(folder);
    });
    settings.show();
    auto* watch = child<QCheckBox>(settings, QStringLiteral("watchFolderToggle"));
    EXPECT_FALSE(watch->isChecked());

    // Turned on without a folder, it asks for one; a cancelled panel leaves it off.
    watch->click();
    EXPECT_EQ(panels, 1);
    // The tick must go back by itself, or Settings would show a watch that is not running.
    EXPECT_FALSE(watch->isChecked());
    EXPECT_EQ(harness.model->watchedFolder(), std::nullopt);
    // No folder was kept from the cancelled try, so this click asks again and gets one.
    watch->click();
    EXPECT_TRUE(watch->isChecked());
    EXPECT_EQ(harness.model->watchedFolder(), folder);
    EXPECT_EQ(child<ElidedLabel>(settings, QStringLiteral("watchedFolderPath"))->fullText(), folder);
    EXPECT_TRUE(harness.model->persistence().watchFolder());

    watch->click();
    // The model names a folder only while it is being watched; the stored choice outlives the
    // switch.
    EXPECT_EQ(harness.model->watchedFolder(), std::nullopt);
    EXPECT_EQ(harness.model->persistence().watchedFolder(), folder) << "the folder stays chosen";

    // Notices start out on, so the first click turns them off.
    auto* notify = child<QCheckBox>(settings, QStringLiteral("notifyToggle"));
    EXPECT_TRUE(notify->isChecked());
    notify->click();
    EXPECT_FALSE(harness.model->persistence().notifyWhenUploadsEnd());
}

TEST_F(BatchAndWatchTest, TheFolderKeepsTheMachineChosenInSettingsAndItsUploadsStayOutOfTheRecentFiles)
{
    harness.model->discover();
    // Both machines must be known before Settings can offer them. They differ in address, which is
    // part of each entry's text.
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Mill 1")));
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("Bench Router"), QStringLiteral("192.168.1.21")));
    harness.services.log->discoveries.back()->end();
    const UpdateChecker checker(std::nullopt, harness.workspace.store());
    SettingsView settings(harness.workspace.store(), *harness.model, checker);
    const QString folder = harness.workspace.path(QString());
    settings.setFolderPicker([&](QWidget*, const QString&) -> std::optional<QString> { return folder; });
    settings.show();

    // Turned on, the folder takes the selected machine; then the router is chosen for it.
    child<QCheckBox>(settings, QStringLiteral("watchFolderToggle"))->click();
    auto* choice = child<QComboBox>(settings, QStringLiteral("watchedFolderMachineChoice"));
    EXPECT_EQ(choice->currentText(), QStringLiteral("Mill 1 (192.168.1.20:2222)"));
    // The entry must exist and not be the first. This also guards the loop below, which could
    // never reach the -1 that findText() gives for a missing text.
    const int router = choice->findText(QStringLiteral("Bench Router (192.168.1.21:2222)"));
    ASSERT_GT(router, 0);
    choice->setFocus();
    while (choice->currentIndex() != router) {
        // Keys change the choice as a user would and make the box emit its activated signal, which
        // setCurrentIndex() does not. Each press moves one row towards the router.
        QTest::keyClick(choice, choice->currentIndex() < router ? Qt::Key_Down : Qt::Key_Up);
    }
    EXPECT_EQ(choice->currentText(), QStringLiteral("Bench Router (192.168.1.21:2222)"));
    ASSERT_TRUE(harness.model->persistence().watchedFolderMachine());
    // A machine's id is its address and port, so the stored choice is told apart by where it is,
    // not by its name.
    EXPECT_EQ(harness.model->persistence().watchedFolderMachine()->id(), QStringLiteral("192.168.1.21:2222"));

    // Another row clicked to look at it: the folder's machine stays.
    harness.model->selectMachine(machine(QStringLiteral("Mill 1")));
    auto* card = child<WatchedFolderCard>(*view, QStringLiteral("watchedFolderCard"));
    EXPECT_EQ(child<ElidedLabel>(*card, QStringLiteral("watchedFolderHeading"))->fullText(),
        QStringLiteral("Watching %1 \u2192 %2")
            .arg(inertText(WatchedFolderCard::shortFolderName(folder)), inertText(QStringLiteral("Bench Router"))));
    // The status on the card is that of the folder's own machine, although "Mill 1" is now the
    // selected one.
    EXPECT_EQ(text(*card, "watchedFolderStatus"),
        QStringLiteral("%1: %2").arg(inertText(QStringLiteral("Bench Router")), QStringLiteral("Available")));

    const JobFile watched = harness.workspace.jobFile(QStringLiteral("watched.nc"));
    harness.services.log->folderWatches.back()->ready(watched.id());
    // The upload follows the folder's machine, not the selection.
    EXPECT_EQ(harness.services.log->uploads.back()->machine.name, QStringLiteral("Bench Router"));
    harness.services.log->uploads.back()->end();
    // Lets queued work run first, so an entry added late to the recent files would still be
    // caught.
    QTest::qWait(0);
    EXPECT_TRUE(harness.model->recentFiles().isEmpty());
    EXPECT_NE(child<QWidget>(*view, QStringLiteral("recentFilesEmpty")), nullptr);

    // The machine does not take the connection: the next file waits for it, and the card says so.
    harness.services.log->folderWatches.back()->ready(harness.workspace.jobFile(QStringLiteral("next.nc")).id());
    // The refused connection is wrapped in a ConnectionFailure, which says that the machine was
    // never reached. Unlike the timed out uploads in the other tests, this leaves the file waiting
    // instead of failing it.
    harness.services.log->uploads.back()->end(std::make_exception_ptr(ConnectionFailure(
        std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_refused))))));
    EXPECT_EQ(text(*card, "watchedFolderStatus"),
        QStringLiteral("Waiting for %1").arg(inertText(QStringLiteral("Bench Router"))));
    EXPECT_EQ(harness.model->errorMessage(), std::nullopt) << "no alert";

    // A file the user chose is one.
    const JobFile chosen = harness.workspace.jobFile(QStringLiteral("chosen.nc"));
    harness.model->chooseFile(chosen);
    // Exactly one entry: neither of the two watched files has slipped into the list.
    ASSERT_EQ(harness.model->recentFiles().size(), 1);
    EXPECT_EQ(harness.model->recentFiles().first().fileName(), QStringLiteral("chosen.nc"));
}

// Takes the place of the desktop's notices and keeps each one in order, so tests can check both
// how many were shown and what they said.
class RecordingNotifier final : public UploadNotifying {
public:
    void show(const UploadNotice& notice) override { shown.append(notice); }
    QList<UploadNotice> shown;
};

TEST_F(BatchAndWatchTest, AnUploadsEndIsNotifiedOnlyWhileTheWindowIsNotActiveAndNoticesAreOn)
{
    // Shared, because the sender holds the notifier while the test goes on reading what it
    // recorded.
    auto notifier = std::make_shared<RecordingNotifier>();
    QWidget otherWindow;
    const UploadNoticeSender sender(*harness.model, *view, notifier);
    otherWindow.show();
    // With another window active, the view is not, which is the condition for a notice.
    QApplication::setActiveWindow(&otherWindow);

    chooseFiles(2);
    harness.model->upload(false);
    // The end of the first of two files brings no notice; the count of one below, after both have
    // ended, shows that a batch is told once.
    harness.services.log->uploads.back()->end();
    settle();
    harness.services.log->uploads.back()->end();
    ASSERT_EQ(notifier->shown.size(), 1);
    EXPECT_EQ(notifier->shown[0],
        (UploadNotice{QStringLiteral("Uploads finished"), QStringLiteral("2 files arrived on Mill 1.")}));

    // Both files went to the machine just now: sent again on purpose.
    harness.model->upload(true);
    // The first file fails and with it the whole run, so one end() is enough for the second
    // notice.
    harness.services.log->uploads.back()->end(std::make_exception_ptr(UploadError::timedOut()));
    ASSERT_EQ(notifier->shown.size(), 2);
    EXPECT_EQ(notifier->shown[1].summary, QStringLiteral("Upload failed"));
    EXPECT_TRUE(notifier->shown[1].body.contains(QStringLiteral("part 1.nc"))) << notifier->shown[1].body.toStdString();

    // Turned off in Settings: nothing.
    harness.model->persistence().setNotifyWhenUploadsEnd(false);
    // The sender was built before the setting changed and must still obey it, so the setting has
    // to be read when an upload ends.
    harness.model->upload(true);
    harness.services.log->uploads.back()->end(std::make_exception_ptr(UploadError::timedOut()));
    // Still two: the failed run added nothing to the list.
    EXPECT_EQ(notifier->shown.size(), 2);

    // The user looks at the window: nothing either.
    harness.model->persistence().setNotifyWhenUploadsEnd(true);
    QApplication::setActiveWindow(view.get());
    // Checked first, so that a platform which does not activate the window fails here and not as
    // an unexpected notice below.
    ASSERT_TRUE(view->isActiveWindow());
    harness.model->upload(true);
    harness.services.log->uploads.back()->end(std::make_exception_ptr(UploadError::timedOut()));
    EXPECT_EQ(notifier->shown.size(), 2);
}

} // namespace
} // namespace quorvel::testing
