// The main window's content over a model with fake services: sidebar, manual entry, selection,
// the error alert and choosing job files.
#include "ui/ContentView.h"
#include "base/InertText.h"
#include "base/QuorvelError.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/DestinationCard.h"
#include "ui/MachineList.h"
#include "ui/MachineListModel.h"
#include "ui/MachineRowDelegate.h"
#include "ui/Palette.h"
#include "ui/StatusDot.h"
#include "ui/StatusPresentation.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Shows a real ContentView over a model whose services do nothing until the test feeds them
// through harness.services.log. A test can therefore act on widgets and read the model, or act on
// the model and read the widgets. The view keeps using harness.model, so the harness must outlive
// it.
class ContentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        // The view is shown at a known size because isVisible() is false for the children of a
        // hidden window, and the row clicks below need laid-out geometry. Once SetUp is over one
        // discovery is already running, so tests may use discoveries.back() at once.
        view->resize(1000, 700);
        view->show();
    }

    void TearDown() override
    {
        // Alerts are children of the view's window; the view goes first.
        view.reset();
    }

    // Treats a missing box and a hidden one alike, so a comparison with nullptr holds whether a
    // dismissal destroys the alert or just hides it.
    QMessageBox* alert() const
    {
        return view->errorAlert() && view->errorAlert()->isVisible() ? view->errorAlert() : nullptr;
    }

    void openManualEntry()
    {
        QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("enterAddressButton")), Qt::LeftButton);
    }

    QLineEdit* addressField() const { return child<QLineEdit>(*view, QStringLiteral("manualAddressField")); }
    QLineEdit* portField() const { return child<QLineEdit>(*view, QStringLiteral("manualPortField")); }
    QPushButton* addButton() const { return child<QPushButton>(*view, QStringLiteral("manualAddButton")); }

    // Sends key presses instead of calling setText(), so the form reacts as it does to a user.
    // Selecting everything first lets one Backspace remove the old text, such as the default port.
    // With an empty text nothing is typed afterwards and the field stays empty.
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    ModelHarness harness;
    std::unique_ptr<ContentView> view;
};

TEST_F(ContentViewTest, AppearingStartsDiscoveryAndTheScanButtonFollowsIt)
{
    // An ASSERT, because back() on an empty list below would be undefined behaviour.
    ASSERT_EQ(harness.services.log->discoveries.size(), 1U);
    auto* scan = child<QToolButton>(*view, QStringLiteral("scanButton"));
    EXPECT_EQ(scan->toolTip(), QStringLiteral("Scan for machines"));
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(scan->property("symbol").toString(), QStringLiteral("arrow.triangle.2.circlepath"));

    // Ending the run from the service side must free the button without any further call on the
    // view. The symbol property tells the running look from the idle one.
    harness.services.log->discoveries.back()->end();
    EXPECT_TRUE(scan->isEnabled());
    EXPECT_EQ(scan->property("symbol").toString(), QStringLiteral("arrow.clockwise"));

    QTest::mouseClick(scan, Qt::LeftButton);
    EXPECT_EQ(harness.services.log->discoveries.size(), 2U);
    EXPECT_FALSE(scan->isEnabled());
}

TEST_F(ContentViewTest, ManualEntryStartsClosedWithTheDefaultPortAndNeedsAnAddress)
{
    EXPECT_FALSE(addressField()->isVisible());
    openManualEntry();
    EXPECT_TRUE(addressField()->isVisible());
    // An empty QString equals a null one in Qt, so this accepts either.
    EXPECT_EQ(addressField()->text(), QString());
    EXPECT_EQ(addressField()->placeholderText(), QStringLiteral("IP address"));
    EXPECT_EQ(portField()->text(), QStringLiteral("2222"));
    EXPECT_EQ(portField()->placeholderText(), QStringLiteral("Port"));
    EXPECT_FALSE(addButton()->isEnabled());

    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("manualCancelButton")), Qt::LeftButton);
    EXPECT_FALSE(addressField()->isVisible());
    EXPECT_TRUE(child<QPushButton>(*view, QStringLiteral("enterAddressButton"))->isVisible());
}

TEST_F(ContentViewTest, AddIsEnabledOnlyForPortTextsThatReadAsPorts)
{
    openManualEntry();
    typeInto(addressField(), QStringLiteral("192.168.1.20"));
    // The texts must read as a whole number from 0 to 65535, with an optional plus sign. 65536 is
    // one past the range, and the twenty nines do not fit even a 64-bit integer, so an overflow
    // must count as unreadable and not wrap round. Spaces are refused at the start and in the
    // middle. Port 0 enables the button, although adding such a machine is rejected afterwards.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},
        {"65535", true},
        {"+22", true},
        {"2222", true},
        {"", false},
        {"65536", false},
        {"22a", false},
        {" 22", false},
        {"2 2", false},
        {"-22", false},
        {"99999999999999999999", false},
    };
    for (const auto& [port, enabled] : cases) {
        // Replaces the previous case's text, so the cases do not run together and the button is
        // judged anew for each one.
        typeInto(portField(), QString::fromLatin1(port));
        EXPECT_EQ(addButton()->isEnabled(), enabled) << "port \"" << port << "\"";
    }
}

TEST_F(ContentViewTest, AddingAMachineSelectsAndChecksItAndClosesTheFormKeepingItsTexts)
{
    openManualEntry();
    typeInto(addressField(), QStringLiteral("192.168.1.20"));
    typeInto(portField(), QStringLiteral("+22"));
    QTest::mouseClick(addButton(), Qt::LeftButton);

    ASSERT_TRUE(harness.model->selectedMachine());
    EXPECT_EQ(harness.model->selectedMachine()->id(), QStringLiteral("192.168.1.20:22"));
    // Adding also selects the machine, and the selection starts the check. A count of 1 shows that
    // the two steps together do not check twice.
    EXPECT_EQ(harness.services.log->checks.size(), 1U);
    EXPECT_FALSE(addressField()->isVisible());
    EXPECT_EQ(alert(), nullptr);

    // Opening the form again must not put back the default port 2222 or clear the address.
    openManualEntry();
    EXPECT_EQ(addressField()->text(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(portField()->text(), QStringLiteral("+22"));
}

TEST_F(ContentViewTest, ARejectedAddressShowsTheFixedAlertAndLeavesTheFormOpen)
{
    // Each pass breaks one half of the input. With "2222" the address is a single space, which is
    // enough to enable the button but is no IPv4 address. With "0" the address is good and the
    // port is the reason for the refusal.
    for (const QString& port : {QStringLiteral("2222"), QStringLiteral("0")}) {
        openManualEntry();
        typeInto(addressField(), port == QStringLiteral("0") ? QStringLiteral("192.168.1.20") : QStringLiteral(" "));
        typeInto(portField(), port);
        // A disabled button would swallow the click, and the test would then fail with a
        // misleading missing alert.
        ASSERT_TRUE(addButton()->isEnabled());
        QTest::mouseClick(addButton(), Qt::LeftButton);

        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->windowTitle(), QStringLiteral("Quorvel"));
        EXPECT_EQ(alert()->text(), QStringLiteral("Enter a valid IPv4 address and port."));
        EXPECT_TRUE(addressField()->isVisible());
        EXPECT_FALSE(harness.model->selectedMachine());

        // Pressing OK clears the message in the model, and the alert goes with it. The next pass
        // relies on this, as its own alert must come from its own click.
        QTest::mouseClick(child<QPushButton>(*alert(), QStringLiteral("okButton")), Qt::LeftButton);
        EXPECT_EQ(harness.model->errorMessage(), std::nullopt);
        EXPECT_EQ(alert(), nullptr);
    }
}

TEST_F(ContentViewTest, TheAlertFollowsTheModelsMessage)
{
    // Sets the message on the model directly, so the alert is shown to depend on the message alone
    // and not on the action that failed.
    harness.model->setErrorMessage(QStringLiteral("Connection check failed: refused"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QStringLiteral("Connection check failed: refused"));
    EXPECT_EQ(alert()->textFormat(), Qt::PlainText);

    // A message that arrives while the alert is up must replace the shown text. The tags stay
    // visible as characters because of the plain text format.
    harness.model->setErrorMessage(QStringLiteral("Discovery failed: <b>gone</b>"));
    EXPECT_EQ(alert()->text(), QStringLiteral("Discovery failed: <b>gone</b>"));

    // Another dismissal than "OK" clears the message too.
    QTest::keyClick(alert(), Qt::Key_Escape);
    EXPECT_EQ(harness.model->errorMessage(), std::nullopt);

    // A dismissal must not keep later messages from showing.
    harness.model->setErrorMessage(QStringLiteral("again"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QStringLiteral("again"));
    // Starting a new discovery clears the old message, which closes the alert without a click.
    harness.model->discover();
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(ContentViewTest, RowsShowStatusDotBusyWordAndNamesAsPlainText)
{
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("<b>Mill</b>"), QStringLiteral("10.0.0.2"), 2222, ConnectionStatus::connected));
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("Shop Router"), QStringLiteral("10.0.0.3"), 2222, ConnectionStatus::busy));
    // Lets pending events run, so the list has taken in both machines before its rows are read.
    settle();

    auto* list = child<MachineList>(*view, QStringLiteral("machineList"));
    const MachineListModel& rows = list->rows();
    ASSERT_EQ(rows.rowCount(), 2);
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row);
        const auto shown = index.data(MachineListModel::machineRole).value<Machine>();
        const bool busy = shown.status == ConnectionStatus::busy;
        // The status hue, deepened where needed to stand out from the list.
        const QColor dot = MachineRowDelegate::colors(shown.status, false, list->palette()).dot;
        // Hues run from 0 to 1, so 0.02 allows about 7 degrees of the colour circle. That leaves
        // room for rounding when the colour is deepened, but not for a change to another status
        // colour.
        EXPECT_NEAR(dot.hueF(), StatusPresentation::of(shown.status).color.hueF(), 0.02);
        EXPECT_GE(Palette::contrast(dot, list->palette().color(QPalette::Base)), Palette::minimumContrast);
        EXPECT_EQ(MachineRowDelegate::busyText(shown), busy ? QStringLiteral("Busy") : QString());
        // The row paints the name's characters as they are (never as rich text), made inert.
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), inertText(shown.name));
        // The whole name as its tool tip, which shows as plain text too.
        QTextDocument toolTip;
        // The tip is parsed as HTML and read back as plain text, which checks what the user sees
        // without fixing how the markup characters are escaped.
        toolTip.setHtml(index.data(Qt::ToolTipRole).toString());
        EXPECT_EQ(toolTip.toPlainText(), inertText(shown.name));
        EXPECT_EQ(index.data(MachineListModel::addressRole).toString(), shown.ipAddress);
    }
    // The list keeps the model's order: "<b>Mill</b>" sorts before "Shop Router".
    EXPECT_EQ(rows.machineAt(0).name, QStringLiteral("<b>Mill</b>"));
    // Spelled out instead of calling inertText(), so that the expected value does not come from
    // the function under test. U+2068 and U+2069 are the Unicode marks that open and close a
    // directional isolate, which keeps the name's writing direction from affecting the text around
    // it.
    EXPECT_EQ(rows.index(0).data().toString(), QStringLiteral("\u2068<b>Mill</b>\u2069"));
}

TEST_F(ContentViewTest, SelectingARowSelectsItsMachineAndDeselectingKeepsTheSelection)
{
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Alpha"), QStringLiteral("10.0.0.2")));
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Beta"), QStringLiteral("10.0.0.3")));
    settle();
    auto* list = child<MachineList>(*view, QStringLiteral("machineList"));
    ASSERT_EQ(list->model()->rowCount(), 2);

    const QRect second = list->visualRect(list->model()->index(1, 0));
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(harness.model->selectedMachine());
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Beta"));
    // The check started by the selection is still pending, so the machine stays at connecting
    // until endPendingChecks() below.
    EXPECT_EQ(harness.model->selectedMachine()->status, ConnectionStatus::connecting);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1));
    auto* name = child<QLabel>(*view, QStringLiteral("destinationName"));
    EXPECT_EQ(name->text(), inertText(QStringLiteral("Beta")));

    // In an item view a Ctrl+click on a selected row normally deselects it. Here the model, the
    // row and the card must all keep Beta, and no second check may start.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Beta"));
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1));
    EXPECT_EQ(name->text(), inertText(QStringLiteral("Beta")));
    EXPECT_EQ(harness.services.log->checks.size(), 1U);

    harness.services.log->endPendingChecks();
    EXPECT_EQ(harness.model->selectedMachine()->status, ConnectionStatus::connected);
    // The status change updates the row's data, and that update must not cost the row its
    // highlight.
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1));
}

TEST_F(ContentViewTest, TheFilePanelsChoiceIsValidatedBeforeTheModelGetsIt)
{
    std::optional<QUrl> answer;
    int panels = 0;
    // Stands in for the file dialog, which would otherwise wait for a user. Both variables are
    // captured by reference, so assigning answer decides what the next panel returns, and an empty
    // answer means that the user cancelled.
    view->setFilePicker([&](QWidget*) {
        ++panels;
        return answer;
    });
    const JobFile first = harness.workspace.jobFile(QStringLiteral("first.nc"));
    harness.workspace.writeFile(QStringLiteral("notes.txt"), 10);

    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("chooseFileButton")), Qt::LeftButton);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(harness.model->selectedFile(), std::nullopt);

    answer = QUrl::fromLocalFile(harness.workspace.path(QStringLiteral("first.nc")));
    view->openFilePanel();
    EXPECT_EQ(harness.model->selectedFile(), first);

    answer = QUrl::fromLocalFile(harness.workspace.path(QStringLiteral("notes.txt")));
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("chooseAnotherButton")), Qt::LeftButton);
    // Three panels so far: the first button, the direct call to openFilePanel(), and the "choose
    // another" button that serves once a file is chosen.
    EXPECT_EQ(panels, 3);
    EXPECT_EQ(harness.model->selectedFile(), first);
    ASSERT_NE(alert(), nullptr);
    // Runs the same validation on the refused location to obtain the expected message, so the test
    // need not repeat its wording.
    try {
        (void)JobFile::fromLocation(*answer);
        ADD_FAILURE() << "a .txt file was accepted";
    } catch (const QuorvelError& error) {
        EXPECT_EQ(alert()->text(), error.description());
    }
}

TEST_F(ContentViewTest, ADroppedFileIsValidatedLikeAChosenOne)
{
    // The upper-case ending also shows that the file type is matched without regard to case.
    const JobFile dropped = harness.workspace.jobFile(QStringLiteral("Dropped.GCODE"));
    // Plays both halves of a drag, as a widget gets the drop only after it has accepted the enter
    // event. sendEvent() returns after the event is handled, so the local QMimeData lives long
    // enough. The enter event must be accepted for a missing file too, because validation waits
    // for the drop.
    const auto drop = [&](const QString& name) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(harness.workspace.path(name))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    drop(QStringLiteral("Dropped.GCODE"));
    EXPECT_EQ(harness.model->selectedFile(), dropped);

    // No such file was created, so the drop must raise the alert and leave the earlier choice in
    // place.
    drop(QStringLiteral("missing.nc"));
    EXPECT_EQ(harness.model->selectedFile(), dropped);
    EXPECT_NE(alert(), nullptr);
}

} // namespace
} // namespace quorvel::testing
