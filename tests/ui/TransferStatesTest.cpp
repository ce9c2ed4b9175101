// What the transfer card and the controls around it show from the start of an upload to its end,
// and the texts that tell the user what went wrong with which file or machine.
#include "base/InertText.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/DetailColumn.h"
#include "ui/Palette.h"
#include "ui/TransferCard.h"
#include "ui/UploadLock.h"
#include "values/UploadError.h"

#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using Phase = TransferProgress::Phase;

// Starts each test with the content view over a model that is ready to upload: two machines found,
// the first selected and its check ended, and two files chosen one after the other. Tests then
// drive the fake upload and read the widgets by object name.
class TransferStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        view->resize(1000, 700);
        view->show();
        // The order of delivery matters: tests take Bench Router as the first machine and Mill 1
        // as the one at index 1.
        harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Bench Router")));
        harness.services.log->discoveries.back()->deliver(
            machine(QStringLiteral("Mill 1"), QStringLiteral("192.168.1.21")));
        harness.services.log->discoveries.back()->end();
        harness.model->selectMachine(harness.model->machines().front());
        // Selecting a machine leaves a connection check pending. Ending it here keeps it from
        // interfering with what the tests look at.
        harness.services.log->endPendingChecks();
        harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("first-light.nc"), 1000));
        // Chosen last, so part.nc is the file that gets uploaded, and first-light.nc is there as
        // an earlier one.
        harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("part.nc"), 1000));
        settle();
    }

    // The view was built on the harness's model, so it goes first.
    void TearDown() override { view.reset(); }

    // Returns the newest fake upload, which reports no progress and does not end until the test
    // makes it do so.
    FakeUpload& startUpload()
    {
        harness.model->upload(true);
        settle();
        return *harness.services.log->uploads.back();
    }

    [[nodiscard]] QString text(const char* name) const
    {
        return child<QLabel>(*view, QString::fromLatin1(name))->text();
    }
    [[nodiscard]] QWidget* widget(const char* name) const { return child<QWidget>(*view, QString::fromLatin1(name)); }
    // The progress bar paints its filled part in the highlight colour of its palette, so that is
    // the role to read.
    [[nodiscard]] QColor barColor() const
    {
        return child<QProgressBar>(*view, QStringLiteral("transferBar"))->palette().color(QPalette::Highlight);
    }
    // An alert that exists but is hidden counts as none, so null means that the user sees no
    // message.
    [[nodiscard]] QMessageBox* alert() const
    {
        return view->errorAlert() && view->errorAlert()->isVisible() ? view->errorAlert() : nullptr;
    }

    ModelHarness harness;
    std::unique_ptr<ContentView> view;
};

TEST_F(TransferStatesTest, AFailedUploadSaysSoWithItsReasonUnderABarInTheErrorColour)
{
    FakeUpload& upload = startUpload();
    // Stops the upload part of the way, 480 of 1000, so that there is a bar and a rate on show
    // before the failure.
    upload.progress({Phase::uploading, 480, 1000, 3'900'000});
    upload.end(std::make_exception_ptr(UploadError::timedOut()));

    EXPECT_EQ(text("transferTitle"), QStringLiteral("Upload failed"));
    EXPECT_TRUE(widget("transferFailure")->isVisible());
    EXPECT_EQ(text("transferFailure"), UploadError::timedOut().description());
    EXPECT_EQ(barColor(), Palette::red());
    EXPECT_FALSE(widget("transferRate")->isVisible()) << "a rate of a stopped upload";
    EXPECT_FALSE(widget("cancelUploadButton")->isVisible());

    // The next upload starts clean.
    QTest::mouseClick(child<QPushButton>(*alert(), QStringLiteral("okButton")), Qt::LeftButton);
    // No progress has been reported yet, so the title is the one for an upload that has just
    // begun, and nothing of the failure may be left over.
    startUpload();
    EXPECT_EQ(text("transferTitle"), QStringLiteral("Preparing"));
    EXPECT_FALSE(widget("transferFailure")->isVisible());
    EXPECT_EQ(barColor(), Palette::accent());
}

TEST_F(TransferStatesTest, TheUsersCancelShowsOnTheCardAndInTheAlertAlsoWhileConnecting)
{
    FakeUpload& upload = startUpload(); // no value yet: connecting
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("cancelUploadButton")), Qt::LeftButton);
    // The click merely asks the upload to stop. The card and the alert follow when the upload ends
    // with the cancelled error, which the test sends next.
    ASSERT_GT(upload.userCancels, 0);
    upload.end(std::make_exception_ptr(UploadError::cancelled()));
    settle();

    EXPECT_EQ(text("transferTitle"), QStringLiteral("Cancelled"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QStringLiteral("The upload was cancelled."));
    // Not a failure: the card gives no reason of its own.
    EXPECT_FALSE(widget("transferFailure")->isVisible());
}

TEST_F(TransferStatesTest, NoValueForAWhileReadsWaitingForTheMachineWithoutARate)
{
    // A tenth of the usual time keeps the wait short, and it is set before the upload starts.
    view->detailColumn().transferCard().setStallTimeout(TransferCard::defaultStallTimeout / 10);
    FakeUpload& upload = startUpload();
    upload.progress({Phase::uploading, 480, 1000, 3'800'000});
    EXPECT_EQ(text("transferTitle"), QStringLiteral("Uploading"));
    EXPECT_TRUE(widget("transferRate")->isVisible());

    // Nothing is sent here: the passing of time alone must change the title.
    QTRY_COMPARE_WITH_TIMEOUT(text("transferTitle"), QStringLiteral("Waiting for the machine\u2026"), 2000);
    EXPECT_FALSE(widget("transferRate")->isVisible());

    // A single new value ends the waiting state and brings the rate back.
    upload.progress({Phase::uploading, 520, 1000, 3'700'000});
    EXPECT_EQ(text("transferTitle"), QStringLiteral("Uploading"));
    EXPECT_TRUE(widget("transferRate")->isVisible());
}

TEST_F(TransferStatesTest, TheCardStaysOnShowFromOneUploadToTheNext)
{
    FakeUpload& first = startUpload();
    first.progress({Phase::completed, 1000, 1000, 0});
    first.end();
    QWidget* card = widget("transferCard");
    ASSERT_TRUE(card->isVisible());

    int hidden = 0;
    // Counts the hide events of the card. A card hidden and shown again at once would look visible
    // to a check made afterwards, but it would flicker, and the counter catches that.
    struct HideCounter : QObject {
        int* count;
        explicit HideCounter(int* c) : count(c) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            *count += event->type() == QEvent::Hide ? 1 : 0;
            // Returning false lets the event go on to the card, so watching does not change its
            // behaviour.
            return false;
        }
    } counter(&hidden);
    // Installed once the first upload is over, so the count covers just the passage to the second.
    card->installEventFilter(&counter);
    startUpload().progress({Phase::preparing, 0, 1000, 0});
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(card->isVisible());
}

TEST_F(TransferStatesTest, WhileUploadingNothingCanChangeItsMachineOrFileAndTheCardKeepsNamingThem)
{
    startUpload();
    auto* list = child<QListView>(*view, QStringLiteral("machineList"));
    // All the ways to pick another machine or file. The same list is checked again after the
    // upload, when each control must be enabled and have lost the tool tip that explains the lock.
    QWidget* locked[] = {list, widget("manualEntry"), widget("chooseAnotherButton"), widget("recentFileRow")};
    for (QWidget* control : locked) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_EQ(control->toolTip(), QString::fromLatin1(uploadLockToolTip)) << control->objectName().toStdString();
    }

    // Clicks on the other machine and on a recent file do nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    // The row at index 1 is clicked directly, and the selection checked below must still be the
    // file being uploaded.
    QTest::mouseClick(view->findChildren<QWidget*>(QStringLiteral("recentFileRow")).at(1), Qt::LeftButton);
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Bench Router"));
    EXPECT_EQ(harness.model->selectedFile()->fileName(), QStringLiteral("part.nc"));

    // A dropped file is refused.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(harness.workspace.path(QStringLiteral("first-light.nc")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand so that the flag can be set by nothing but the view's own handling of the
    // event.
    enter.setAccepted(false);
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    // Even a selection made another way leaves the card with the upload's own file and machine.
    harness.model->selectMachine(harness.model->machines().at(1));
    // The names are wrapped by inertText, so the expected text has to wrap them too. The words
    // between them stay outside.
    EXPECT_EQ(text("transferSubject"),
        inertText(QStringLiteral("part.nc")) + QStringLiteral(" to ") + inertText(QStringLiteral("Bench Router")));

    // The end of the upload, with no error, must release the lock at once, without settling events
    // first.
    harness.services.log->uploads.back()->end();
    for (QWidget* control : locked) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_NE(control->toolTip(), QString::fromLatin1(uploadLockToolTip)) << control->objectName().toStdString();
    }
}

TEST_F(TransferStatesTest, MessagesNameTheirMachineOrFile)
{
    // A check that times out.
    harness.model->selectMachine(harness.model->machines().at(1));
    // The error itself knows no machine. The message must add the name of the one whose check was
    // pending, Mill 1.
    harness.services.log->endPendingChecks(std::make_exception_ptr(UploadError::timedOut()));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(),
        QStringLiteral("Connection check failed: \u2068Mill 1\u2069 did not answer within 3 seconds."));
    // Clears the message so that the next alert can only come from the next step.
    harness.model->setErrorMessage(std::nullopt);

    // A file the uploader finds empty never reached the machine.
    FakeUpload& upload = startUpload();
    // The uploader's text has the bare file name. The alert must show it between U+2068 and
    // U+2069, which keep the direction of a name's letters from reordering the sentence around it.
    upload.end(std::make_exception_ptr(UploadError::rejected(QStringLiteral("part.nc is empty."))));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QStringLiteral("\u2068part.nc\u2069 is empty."));
    harness.model->setErrorMessage(std::nullopt);

    // A file that has gone.
    view->openJobFile(QUrl::fromLocalFile(harness.workspace.path(QStringLiteral("gone.nc"))));
    ASSERT_NE(alert(), nullptr);
    // What follows the colon is the reason the file could not be read, so only the part with the
    // file name is compared.
    EXPECT_TRUE(alert()->text().startsWith(QStringLiteral("Could not read \u201C\u2068gone.nc\u2069\u201D: ")))
        << alert()->text().toStdString();
}

} // namespace
} // namespace quorvel::testing
