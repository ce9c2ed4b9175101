// The History window of the main window: the uploads that arrived and those that failed, newest
// first, its filters, and "Send Again", which opens the confirmation sheet for the file.
#include "app/QuorvelApp.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/HistoryTableModel.h"
#include "ui/HistoryView.h"
#include "ui/MainWindow.h"
#include "update/UpdateChecker.h"
#include "values/UploadError.h"
#include "values/UploadNotifying.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Drives a whole QuorvelApp over fake services and reads the History window through its table
// model, its child widgets and the app's model. The fixture builds the app with quiet options,
// delivers two machines through the fake discovery and selects Mill 1, so that an upload has a
// destination from the start. send() plays one upload from the choice of the file to its end,
// openHistory() goes through the menu action, and rowTexts() and clickRow() read and click the
// table. Uploads reach the history only through the model, so the tests act on model and fake log
// and then look at the view.
class SilentNotices final : public UploadNotifying {
public:
    void show(const UploadNotice& /*notice*/) override { }
};

QuorvelApp::Options quietOptions()
{
    QuorvelApp::Options options;
    options.notifier = std::make_shared<SilentNotices>();
    // A loopback address, so a request for the feed stays on this computer.
    options.feedLocation = QUrl(QStringLiteral("http://127.0.0.1:9/vantoll/version.json"));
    // Takes the place of a browser: a link that is opened during a test has no effect.
    options.openUrl = [](const QUrl&) {};
    return options;
}

class HistoryWindowTest : public ::testing::Test {
protected:
    HistoryWindowTest()
    {
        // Written before the app is constructed, so that the app finds the automatic check
        // switched off from its start.
        workspace.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), false);
        app = std::make_unique<QuorvelApp>(services.make(), workspace.makeStore(), quietOptions());
        window().show();
        // The machines the window knows by name: those it lists.
        services.log->discoveries.back()->deliver(mill);
        services.log->discoveries.back()->deliver(router);
        services.log->discoveries.back()->end();
        // Comes after the discovery has delivered the machine, and gives send() its destination.
        model().selectMachine(mill);
        // Ends the checks still pending without an error, so that none is left open when the test
        // body begins.
        services.log->endPendingChecks();
    }

    MainWindow& window() { return app->mainWindow(); }
    AppModel& model() { return app->model(); }

    // Sends the file to the selected machine; the upload ends with the error, or arrives.
    void send(const JobFile& file, const std::exception_ptr& error = nullptr)
    {
        model().chooseFile(file);
        model().upload(true);
        // The upload just started is the last in the log, so upload() has to come first. A null
        // error means that the file arrived.
        services.log->uploads.back()->end(error);
        // A failed upload can leave its message in the model; clearing it keeps one send from
        // affecting the next.
        model().setErrorMessage(std::nullopt);
        settle();
    }

    // Takes the way a user takes, through the menu action, and asks for the view only after the
    // events have settled. The view is a child of the main window, so callers must not delete it.
    HistoryView* openHistory()
    {
        window().historyAction().trigger();
        settle();
        return window().historyView();
    }

    [[nodiscard]] static QTableView* table(const HistoryView& view)
    {
        return child<QTableView>(view, QStringLiteral("historyTable"));
    }

    // The texts of the table's rows, one line each: its cells separated by "|".
    [[nodiscard]] static QStringList rowTexts(
        const HistoryView& view, int fromColumn = HistoryTableModel::machineColumn)
    {
        QStringList rows;
        const QAbstractItemModel& cells = *table(view)->model();
        for (int row = 0; row < cells.rowCount(); ++row) {
            QStringList texts;
            // By default the time in column 0 is left out, since its text depends on when the test
            // runs. A row then reads machine, file, size and outcome, as in "Mill 1|bracket.nc|2
            // kB|Arrived" with the isolating marks left off.
            for (int column = fromColumn; column < cells.columnCount(); ++column) {
                texts << cells.index(row, column).data().toString();
            }
            rows << texts.join(QLatin1Char('|'));
        }
        return rows;
    }

    static void clickRow(const HistoryView& view, int row)
    {
        QTableView* rows = table(view);
        // The click goes to the viewport, because visualRect() answers in viewport coordinates and
        // an item view takes its mouse events there. The row has to be in the visible part of the
        // table.
        QTest::mouseClick(
            rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(row, 2)).center());
    }

    Workspace workspace;
    FakeServices services;
    // Declared after the workspace and the services, so it is destroyed before them; the app is
    // built from both.
    std::unique_ptr<QuorvelApp> app;
    const Machine mill = machine(QStringLiteral("Mill 1"));
    const Machine router = machine(QStringLiteral("Bench Router"), QStringLiteral("192.168.1.30"));
};

TEST_F(HistoryWindowTest, CtrlHOpensOneWindowWithArrivalsAndFailuresNewestFirst)
{
    const JobFile bracket = workspace.jobFile(QStringLiteral("bracket.nc"), 1500);
    send(bracket);
    send(workspace.jobFile(QStringLiteral("lid.nc"), 48'213),
        std::make_exception_ptr(UploadError::rejected(QStringLiteral("SD card full"))));
    // An upload to a machine the window knows no name of shows its address.
    QList<UploadRecord> records = model().persistence().uploads().value();
    // One hour before the last record, so it has to appear below both uploads sent above.
    records.append(
        UploadRecord{QStringLiteral("10.0.0.9:2222"), bracket.id(), 1500, records.back().uploadedAt.addSecs(-3600)});
    model().persistence().setUploads(records);

    EXPECT_EQ(withoutAccessKey(window().historyAction().text()), QStringLiteral("History"));
    // Qt delivers a shortcut only to the active window, so the main window is made active before
    // the key is pressed.
    QApplication::setActiveWindow(&window());
    QTest::keyClick(&window(), Qt::Key_H, Qt::ControlModifier);
    settle();
    HistoryView* view = window().historyView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("History"));
    // U+2068 and U+2069 isolate each name, so that its writing direction cannot reorder the text
    // around it. Sizes are rounded to whole kilobytes of 1000 bytes: 1500 reads as 2 kB and 48,213
    // as 48 kB.
    EXPECT_EQ(rowTexts(*view),
        (QStringList{QStringLiteral("\u2068Mill 1\u2069|\u2068lid.nc\u2069|48 kB|Failed: The machine rejected the "
                                    "upload: SD card full"),
            QStringLiteral("\u2068Mill 1\u2069|\u2068bracket.nc\u2069|2 kB|Arrived"),
            QStringLiteral("\u206810.0.0.9:2222\u2069|\u2068bracket.nc\u2069|2 kB|Arrived")}));
    EXPECT_EQ(table(*view)->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));

    // A second opening brings the same window forward.
    view->close();
    // The same pointer after close() shows that closing only hides the window; the count below
    // shows that no second one was made.
    EXPECT_EQ(openHistory(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(window().findChildren<HistoryView*>().size(), 1);
}

TEST_F(HistoryWindowTest, FiltersByMachineAndByFileName)
{
    HistoryView* view = openHistory();
    auto* note = child<QLabel>(*view, QStringLiteral("historyEmptyNote"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(table(*view)->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("No uploads yet."));

    send(workspace.jobFile(QStringLiteral("bracket.nc")));
    // Upper case here and lower case in "lid frame.nc", on different machines, so that the text
    // filter and the machine filter each have something to hide.
    send(workspace.jobFile(QStringLiteral("LID pocket.nc")));
    model().selectMachine(router);
    send(workspace.jobFile(QStringLiteral("lid frame.nc")));
    EXPECT_EQ(table(*view)->model()->rowCount(), 3);

    auto* machines = child<QComboBox>(*view, QStringLiteral("historyMachineFilter"));
    EXPECT_EQ(machines->itemText(0), QStringLiteral("All machines"));
    EXPECT_EQ(machines->itemText(1), QStringLiteral("\u2068Bench Router\u2069 (192.168.1.30:2222)"));
    machines->setFocus();
    QTest::keyClick(machines, Qt::Key_Down);
    // The list starts at "All machines", so two steps down pass Bench Router and reach Mill 1.
    QTest::keyClick(machines, Qt::Key_Down);
    EXPECT_EQ(machines->currentText(), QStringLiteral("\u2068Mill 1\u2069 (192.168.1.20:2222)"));
    EXPECT_EQ(table(*view)->model()->rowCount(), 2);

    auto* files = child<QLineEdit>(*view, QStringLiteral("historyFileFilter"));
    QTest::keyClicks(files, QStringLiteral("lid"));
    // "lid" finds "LID pocket.nc" whatever the case. "lid frame.nc" matches too, but went to Bench
    // Router and stays hidden by the machine filter, so both filters apply together.
    EXPECT_EQ(rowTexts(*view, HistoryTableModel::fileColumn).join(QLatin1Char(';')),
        QStringLiteral("\u2068LID pocket.nc\u2069|1 kB|Arrived"));
    // The key is added to the text already there, which makes it "lidx" and matches no file.
    QTest::keyClicks(files, QStringLiteral("x"));
    EXPECT_FALSE(table(*view)->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("No uploads match the filter."));

    // An upload that ends while the window is open appears at once; the filters stay.
    files->clear();
    // send() uses the selected machine, and an upload to Bench Router would be hidden by the
    // filter still set to Mill 1.
    model().selectMachine(mill);
    send(workspace.jobFile(QStringLiteral("spindle.nc")), std::make_exception_ptr(UploadError::timedOut()));
    EXPECT_EQ(machines->currentText(), QStringLiteral("\u2068Mill 1\u2069 (192.168.1.20:2222)"));
    // The two earlier uploads to Mill 1 and the one that timed out; failures pass the filter like
    // arrivals.
    EXPECT_EQ(table(*view)->model()->rowCount(), 3);
    EXPECT_TRUE(rowTexts(*view).first().startsWith(QStringLiteral("\u2068Mill 1\u2069|\u2068spindle.nc")));
}

TEST_F(HistoryWindowTest, SendAgainOpensTheSheetWithItsDuplicateWarningWhileTheFileIsThere)
{
    const JobFile bracket = workspace.jobFile(QStringLiteral("bracket.nc"));
    send(bracket);
    const JobFile gone = workspace.jobFile(QStringLiteral("gone.nc"));
    send(gone);
    // A job file's id is its path. Only the file goes; its record stays in the history.
    ASSERT_TRUE(QFile::remove(gone.id()));
    // Another machine and another file are chosen now, so the checks below can tell that Send
    // Again brought back those of the row.
    model().selectMachine(router);
    model().chooseFile(workspace.jobFile(QStringLiteral("other.nc")));

    HistoryView* view = openHistory();
    auto* sendAgain = child<QPushButton>(*view, QStringLiteral("historySendAgainButton"));
    EXPECT_FALSE(sendAgain->isEnabled());
    // Row 0 is gone.nc, which was sent last; bracket.nc is row 1.
    clickRow(*view, 0);
    EXPECT_FALSE(sendAgain->isEnabled());
    EXPECT_EQ(sendAgain->toolTip(), QStringLiteral("The file is no longer there."));

    clickRow(*view, 1);
    ASSERT_TRUE(sendAgain->isEnabled());
    // A machine's status that changes leaves the chosen row chosen.
    services.log->endPendingChecks(std::make_exception_ptr(UploadError::timedOut()));
    model().setErrorMessage(std::nullopt);
    ASSERT_TRUE(sendAgain->isEnabled());
    // Return on the row is Send Again too.
    QTest::keyClick(table(*view), Qt::Key_Return);
    settle();
    ASSERT_TRUE(model().showConfirmation());
    // Closes the sheet without an upload, so that the button is tried from the same state as the
    // Return key.
    window().content().confirmationSheet()->reject();
    settle();
    ASSERT_FALSE(model().showConfirmation());
    QTest::mouseClick(sendAgain, Qt::LeftButton);
    settle();
    UploadConfirmationView* sheet = window().content().confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(model().selectedMachine()->id(), mill.id());
    EXPECT_EQ(model().selectedFile(), bracket);
    EXPECT_TRUE(child<QWidget>(*sheet, QStringLiteral("duplicateWarning"))->isVisible());
    auto* upload = child<QPushButton>(*sheet, QStringLiteral("sheetUploadButton"));
    // The file has already arrived at this machine, so uploading stays locked until the box is
    // ticked.
    EXPECT_FALSE(upload->isEnabled());
    auto* again = child<QCheckBox>(*sheet, QStringLiteral("uploadAgainToggle"));
    // Aims near the left edge, at the box itself, since a click on the empty part of a wide check
    // box does not toggle it.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(8, again->height() / 2));
    EXPECT_TRUE(upload->isEnabled());
    // Nothing ends this upload, so it is still running at the last check.
    QTest::mouseClick(upload, Qt::LeftButton);
    EXPECT_EQ(services.log->uploads.back()->file, bracket);

    // No second upload while one runs.
    EXPECT_FALSE(sendAgain->isEnabled());
}

} // namespace
} // namespace quorvel::testing
