// Several machines chosen in the list, on the confirmation sheet and on the transfer card, over
// fake services, clicked as a user would.
#include "base/InertText.h"
#include "core/AppPersistence.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/DetailColumn.h"
#include "ui/ElidedLabel.h"
#include "ui/MachineList.h"
#include "ui/StatusBadge.h"
#include "ui/UploadConfirmationView.h"
#include "ui/WrappingLabel.h"
#include "values/UploadError.h"
#include "values/UploadRecord.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using Phase = TransferProgress::Phase;

// Chooses several machines by mouse and keyboard and follows them from the list through the
// confirmation sheet to the transfer card. SetUp delivers three machines and ends the scan, and
// from then on the tests end each check and upload by hand through the service log, which lets one
// machine fail or finish while the others still run. The model's destinations are the full choice,
// and its selected machine is the focused one among them. Row numbers in the list, the sheet and
// the card all follow the order of the machines member.
class SeveralMachinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        view->resize(1000, 900);
        view->show();
        // Delivered in the order of their names, so row n of the list is machines[n].
        for (const Machine& each : machines) {
            harness.services.log->discoveries.back()->deliver(each);
        }
        harness.services.log->discoveries.back()->end();
        settle();
        list = child<MachineList>(*view, QStringLiteral("machineList"));
    }

    // The check that choosing a machine starts ends as given.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}, const std::exception_ptr& check = nullptr) const
    {
        // Modifiers decide what the click does: none chooses the row alone, Ctrl adds it or takes
        // it out, Shift reaches to it from the earlier row.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
        // A null check ends it as a success, so a plain clickRow leaves the machine connected.
        harness.services.log->endPendingChecks(check);
        // Drops the error that a failed check leaves in the model, so that it does not carry over
        // into the next step.
        harness.model->setErrorMessage(std::nullopt);
    }

    [[nodiscard]] QStringList destinationNames() const
    {
        QStringList names;
        for (const Machine& each : harness.model->destinations()) {
            // Plain names from the model, without the isolates of inertText that the labels carry.
            names << each.name;
        }
        return names;
    }

    // Chooses rows 0 and 2 besides row 1, Mill 2 staying the selected machine; the Router does
    // not answer its check.
    void chooseAllThree() const
    {
        clickRow(1);
        clickRow(0, Qt::ControlModifier);
        clickRow(2, Qt::ControlModifier, std::make_exception_ptr(UploadError::timedOut()));
        // The first of these two clicks takes row 1 out and the second puts it back, which makes
        // it the focused row. Without them the Router, clicked last, would be the selected
        // machine.
        clickRow(1, Qt::ControlModifier);
        clickRow(1, Qt::ControlModifier);
    }

    // Declared before view so that it outlives it, since the view works on harness.model.
    ModelHarness harness;
    std::unique_ptr<ContentView> view;
    MachineList* list = nullptr;
    // Filled in before SetUp runs. The Router announces itself as unavailable, but a check that
    // succeeds overrides this, so a test that wants it unavailable has to make its check fail.
    const QList<Machine> machines{machine(QStringLiteral("Mill 1"), QStringLiteral("192.168.1.21")),
        machine(QStringLiteral("Mill 2"), QStringLiteral("192.168.1.22")),
        machine(QStringLiteral("Router"), QStringLiteral("192.168.1.23"), 2222, ConnectionStatus::unavailable)};
};

TEST_F(SeveralMachinesTest, CtrlShiftClickAndCtrlAChooseSeveralRowsAndTheFocusedRowIsTheStoredMachine)
{
    clickRow(0);
    EXPECT_EQ(destinationNames(), QStringList{QStringLiteral("Mill 1")});
    // Ctrl adds row 2 to row 0, and the row just clicked becomes the selected machine, in the
    // model and in the store.
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(destinationNames(), (QStringList{QStringLiteral("Mill 1"), QStringLiteral("Router")}));
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Router"));
    EXPECT_EQ(harness.model->persistence().selectedMachine()->name, QStringLiteral("Router"));

    // A plain click chooses that one alone; Shift reaches from it.
    clickRow(1);
    EXPECT_EQ(destinationNames(), QStringList{QStringLiteral("Mill 2")});
    clickRow(2, Qt::ShiftModifier);
    EXPECT_EQ(destinationNames(), (QStringList{QStringLiteral("Mill 2"), QStringLiteral("Router")}));
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Router"));

    list->setFocus();
    // Ctrl+A widens the choice only. The current row stays on the Router, and with it the selected
    // machine.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(destinationNames().size(), 3);
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Router")) << "the focus did not move";
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 3);

    // Taking the focused row out leaves the first of the others selected.
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(destinationNames(), (QStringList{QStringLiteral("Mill 1"), QStringLiteral("Mill 2")}));
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Mill 1"));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
}

TEST_F(SeveralMachinesTest, TheSheetListsEachDestinationWithItsStatusAndItsOwnWarnings)
{
    chooseAllThree();
    ASSERT_EQ(destinationNames().size(), 3);
    ASSERT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Mill 2"));
    // Mill 2 is the selected machine, so the line names only the other two, in list order.
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("destinationOthers"))->text(),
        QStringLiteral("Also to %1, %2").arg(inertText(QStringLiteral("Mill 1")), inertText(QStringLiteral("Router"))));
    const JobFile file = harness.workspace.jobFile(QStringLiteral("bracket.nc"));
    // A record of this same file sent to Mill 1 ten minutes ago (600 seconds). It names no other
    // machine, so the duplicate warning belongs in Mill 1's row alone.
    harness.model->persistence().setUploads(
        QList<UploadRecord>{{machines[0].id(), file.id(), file.size, QDateTime::currentDateTimeUtc().addSecs(-600)}});
    harness.model->chooseFile(file);
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("reviewUploadButton")), Qt::LeftButton);
    UploadConfirmationView* sheet = view->confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    settle();

    // The field for a single destination gives way to the rows.
    EXPECT_FALSE(child<QWidget>(*sheet, QStringLiteral("destinationValue"))->isVisible());
    const QList<QWidget*> rows = visibleChildren<QWidget>(*sheet, QStringLiteral("destinationRow"));
    ASSERT_EQ(rows.size(), 3);
    // What each row must show, in list order. Both Mills passed their checks in chooseAllThree and
    // the Router's timed out; only Mill 1 has an upload on record.
    const struct {
        const char* name;
        const char* status;
        bool unavailable;
        bool duplicate;
    } expected[] = {{"Mill 1", "Connected", false, true}, {"Mill 2", "Connected", false, false},
        {"Router", "Unavailable", true, false}};
    for (int index = 0; index < 3; ++index) {
        const QWidget& row = *rows[index];
        EXPECT_EQ(child<WrappingLabel>(row, QStringLiteral("destinationRowName"))->text(),
            inertText(QString::fromLatin1(expected[index].name)));
        EXPECT_EQ(child<StatusBadge>(row, QStringLiteral("destinationRowStatus"))->text(),
            QString::fromLatin1(expected[index].status));
        EXPECT_EQ(child<QWidget>(row, QStringLiteral("destinationUnavailableWarning"))->isVisible(),
            expected[index].unavailable)
            << index;
        EXPECT_EQ(
            child<QWidget>(row, QStringLiteral("destinationDuplicateWarning"))->isVisible(), expected[index].duplicate)
            << index;
    }
    // The names and warnings wrap, so the height needed depends on the width. A sheet lower than
    // this would cut off rows.
    EXPECT_GE(sheet->height(), sheet->layout()->totalHeightForWidth(sheet->width())) << "it grew for the rows";

    // One tick for all; the unavailable machine keeps Upload enabled.
    auto* upload = child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton"));
    // Held back by the duplicate at Mill 1 until the tick is set, not by the unavailable Router.
    EXPECT_FALSE(upload->isEnabled());
    auto* again = child<QCheckBox>(*sheet, QStringLiteral("uploadAgainToggle"));
    // Aims 8 pixels from the left edge, at the box itself. A check box reacts only on its
    // indicator and label, so a click in the middle of a wide one could miss.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(8, again->height() / 2));
    ASSERT_TRUE(upload->isEnabled());
    QTest::mouseClick(upload, Qt::LeftButton);
    // One file to three machines makes three uploads, the Router's included.
    EXPECT_EQ(harness.services.log->uploads.size(), 3U);
}

TEST_F(SeveralMachinesTest, AnUnavailableDestinationShowsAWarningLineAndUploadStaysEnabled)
{
    // The check succeeds here, so the Router counts as connected although it announced itself as
    // unavailable.
    clickRow(2);
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("bracket.nc")));
    // Opens the sheet from the model, without the review button.
    harness.model->prepareUpload();
    UploadConfirmationView* sheet = view->confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<StatusBadge>(*sheet, QStringLiteral("destinationStatus"))->text(), QStringLiteral("Connected"));
    EXPECT_FALSE(child<QWidget>(*sheet, QStringLiteral("unavailableWarning"))->isVisible());

    // A later check finds it gone while the sheet is open.
    harness.model->selectMachine(*harness.model->selectedMachine());
    harness.services.log->checks.back()->end(std::make_exception_ptr(UploadError::timedOut()));
    harness.model->setErrorMessage(std::nullopt);
    EXPECT_EQ(child<StatusBadge>(*sheet, QStringLiteral("destinationStatus"))->text(), QStringLiteral("Unavailable"));
    EXPECT_TRUE(child<QWidget>(*sheet, QStringLiteral("unavailableWarning"))->isVisible());
    // The warning only informs: the upload may still be tried.
    EXPECT_TRUE(child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton"))->isEnabled());
}

TEST_F(SeveralMachinesTest, TheCardHasARowPerMachineEachWithItsEndAndCancelAndSendsTheRest)
{
    chooseAllThree();
    QList<JobFile> files;
    for (const QString& name : {QStringLiteral("a.nc"), QStringLiteral("b.nc")}) {
        // 10'000 is also the total that the progress reports below give.
        files << harness.workspace.jobFile(name, 10'000);
    }
    harness.model->chooseFiles(files);
    harness.model->upload(false);
    settle();
    const ServiceLog& log = *harness.services.log;
    // Three and not six: each machine takes its files one after the other, so only a.nc is under
    // way at first.
    ASSERT_EQ(log.uploads.size(), 3U);
    const QList<QWidget*> rows = visibleChildren<QWidget>(*view, QStringLiteral("machineTransferRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(child<QWidget>(*view, QStringLiteral("transferBar"))->isVisible()) << "the rows stand in for it";
    EXPECT_EQ(child<ElidedLabel>(*view, QStringLiteral("transferSubject"))->fullText(),
        QStringLiteral("2 files to 3 machines"));
    // Reads the label at the time of the call, so a row can be checked again after each step. The
    // rows were collected once, which relies on the card keeping the same widgets until the end of
    // the transfer.
    const auto rowText
        = [&](int row, const char* name) { return child<QLabel>(*rows[row], QString::fromLatin1(name))->text(); };

    // Sent, total and rate, shown in units of a thousand: 4'000 of 10'000 reads 4 kB of 10 kB, and
    // 20'000 reads 20 kB/s.
    log.newestUploadTo(QStringLiteral("Mill 1")).progress({Phase::uploading, 4'000, 10'000, 20'000});
    EXPECT_EQ(rowText(0, "machineTransferTitle"), QStringLiteral("Uploading"));
    EXPECT_EQ(rowText(0, "machineTransferPosition"), QStringLiteral("File 1 of 2"));
    EXPECT_EQ(rowText(0, "machineTransferAmounts"), QStringLiteral("4 kB of 10 kB"));
    EXPECT_EQ(rowText(0, "machineTransferRate"), QStringLiteral("20 kB/s"));

    // Mill 2 fails; the others run on.
    log.newestUploadTo(QStringLiteral("Mill 2")).progress({Phase::uploading, 6'000, 10'000, 20'000});
    log.newestUploadTo(QStringLiteral("Mill 2")).end(std::make_exception_ptr(UploadError::timedOut()));
    settle();
    EXPECT_EQ(rowText(1, "machineTransferTitle"), QStringLiteral("Upload failed"));
    // The amounts stay where the last report left them, at 6'000 of 10'000.
    EXPECT_EQ(rowText(1, "machineTransferAmounts"), QStringLiteral("6 kB of 10 kB"));
    auto* account = child<WrappingLabel>(*rows[1], QStringLiteral("machineTransferAccount"));
    EXPECT_TRUE(account->isVisible());
    EXPECT_TRUE(account->text().startsWith(QStringLiteral("\u201Ca.nc\u201D did not arrive: ")));
    EXPECT_GE(account->lineCount(account->width()), 3) << "failed, none arrived, not sent: a line each";
    // A machine that has ended has nothing left to cancel, while Mill 1 still runs and keeps its
    // button.
    EXPECT_FALSE(child<QPushButton>(*rows[1], QStringLiteral("cancelMachineButton"))->isVisible());
    EXPECT_TRUE(child<QPushButton>(*rows[0], QStringLiteral("cancelMachineButton"))->isVisible());
    EXPECT_TRUE(harness.model->isUploading());

    // The Router's own Cancel stops it alone, the card's stops the rest.
    QTest::mouseClick(child<QPushButton>(*rows[2], QStringLiteral("cancelMachineButton")), Qt::LeftButton);
    // The click only asks the upload to stop. It runs on until the test ends it with the cancelled
    // error below.
    EXPECT_EQ(log.newestUploadTo(QStringLiteral("Router")).userCancels, 1);
    EXPECT_EQ(log.newestUploadTo(QStringLiteral("Mill 1")).userCancels, 0);
    log.newestUploadTo(QStringLiteral("Router")).end(std::make_exception_ptr(UploadError::cancelled()));
    // Mill 1 now has a.nc and goes on to b.nc, so from here on its newest upload is another one,
    // with its own count of cancels.
    log.newestUploadTo(QStringLiteral("Mill 1")).end();
    settle();
    auto* cancelAll = child<QPushButton>(*view, QStringLiteral("cancelUploadButton"));
    // Still worded for all, although Mill 1 is the only machine left running.
    EXPECT_EQ(cancelAll->text(), QStringLiteral("Cancel All"));
    QTest::mouseClick(cancelAll, Qt::LeftButton);
    EXPECT_EQ(log.newestUploadTo(QStringLiteral("Mill 1")).userCancels, 1);
    log.newestUploadTo(QStringLiteral("Mill 1")).end(std::make_exception_ptr(UploadError::cancelled()));
    settle();
    // False only now that the last of the three machines has ended.
    EXPECT_FALSE(harness.model->isUploading());
    EXPECT_EQ(rowText(2, "machineTransferTitle"), QStringLiteral("Cancelled"));

    // Each machine gets what it lacks: Mill 1 the second file, Mill 2 and the Router both.
    auto* sendRest = child<QPushButton>(*view, QStringLiteral("sendRestButton"));
    ASSERT_TRUE(sendRest->isVisible());
    // Mill 1's second file is already in the log, so the three new uploads are counted from here.
    const std::size_t before = log.uploads.size();
    QTest::mouseClick(sendRest, Qt::LeftButton);
    ASSERT_EQ(log.uploads.size(), before + 3);
    // Mill 1 resumes at b.nc, the file that was cancelled; the other two received nothing and
    // start over with a.nc.
    EXPECT_EQ(log.newestUploadTo(QStringLiteral("Mill 1")).file, files[1]);
    EXPECT_EQ(log.newestUploadTo(QStringLiteral("Mill 2")).file, files[0]);
    EXPECT_EQ(log.newestUploadTo(QStringLiteral("Router")).file, files[0]);
    EXPECT_FALSE(sendRest->isVisible());
}

TEST_F(SeveralMachinesTest, TheDetailColumnKeepsItsPlaceWhenTheSheetStartsAnUpload)
{
    // Low enough that the detail column has to scroll, or its place could not change.
    view->resize(1000, 420);
    clickRow(0);
    harness.model->chooseFile(harness.workspace.jobFile(QStringLiteral("bracket.nc")));
    settle();
    auto& column = view->detailColumn();
    auto* review = child<QPushButton>(*view, QStringLiteral("reviewUploadButton"));
    // Scrolls down to the button, and the place reached is what the upload must not disturb.
    column.ensureWidgetVisible(review);
    const int place = column.verticalScrollBar()->value();
    // Focus takes effect only in an active window, so the window is activated before the button
    // gets it.
    QApplication::setActiveWindow(view.get());
    review->setFocus();
    QTest::mouseClick(review, Qt::LeftButton);
    UploadConfirmationView* sheet = view->confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    // Active as it would be under a user's click, so that closing it moves activation and focus as
    // in real use.
    QApplication::setActiveWindow(sheet);
    QTest::mouseClick(child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(harness.model->isUploading());
    // The cards change and the focus moves when the upload starts, and neither may scroll the
    // column.
    EXPECT_EQ(column.verticalScrollBar()->value(), place);
}

} // namespace
} // namespace quorvel::testing
