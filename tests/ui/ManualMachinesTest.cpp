// Machines entered by hand in the main window: the name field of the manual entry, and renaming
// and removing them from the machine list (its context menu and the Delete key).
#include "base/InertText.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/MachineList.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Enters, renames and removes machines through the window's own widgets, with fake services
// standing in for the network. The helpers fill in the form, ask a row for its context menu and
// read the row names, while the tests deliver announced machines and end scans through the service
// log. Each test then compares the rows with the model's selection and the destination card. An
// entered machine starts a check, which enter ends before it returns, so that tests go on from a
// settled window.
class ManualMachinesTest : public ::testing::Test {
protected:
    // Through the form, as typed; the name field left as it is when name is empty.
    void enter(const QString& address, const QString& name = {})
    {
        // Clicked only while it shows, so a test that has already opened the form can call enter
        // too.
        if (auto* open = child<QPushButton>(*view, QStringLiteral("enterAddressButton")); open->isVisible()) {
            QTest::mouseClick(open, Qt::LeftButton);
        }
        retype(child<QLineEdit>(*view, QStringLiteral("manualAddressField")), address);
        // An empty name sends no key at all, which leaves the placeholder's name to be used.
        QTest::keyClicks(nameField(), name);
        QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("manualAddButton")), Qt::LeftButton);
        harness.services.log->endPendingChecks();
        settle();
    }

    static void retype(QLineEdit* field, const QString& text)
    {
        // Clears by key and types by key, because QLineEdit does not emit textEdited for setText.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    [[nodiscard]] QLineEdit* nameField() const { return child<QLineEdit>(*view, QStringLiteral("manualNameField")); }

    [[nodiscard]] QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            // The display text carries the isolates around a name, so expected names go through
            // inertText as well.
            names << list->model()->index(row, 0).data().toString();
        }
        return names;
    }

    // The context menu of the row, as the right mouse button or the menu key asks for it.
    QMenu* menuOf(int row)
    {
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        // Carries the place twice, in viewport coordinates and on the screen, as a real event
        // would. sendEvent delivers it before returning and does not take ownership, so it can
        // live on the stack.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        // Null when the row offered no menu, which the tests use to tell announced machines from
        // entered ones.
        return list->findChild<QMenu*>(QStringLiteral("machineMenu"));
    }

    // The initializers run in this order: the view needs harness.model and the list is looked up
    // in the view. Destruction runs the other way, so the view goes before its model.
    ModelHarness harness;
    std::unique_ptr<ContentView> view = shownContentView(*harness.model);
    MachineList* list = child<MachineList>(*view, QStringLiteral("machineList"));
};

TEST_F(ManualMachinesTest, TheNameGivenShowsEverywhereAndReturnsWhenTheAddressIsEnteredAgain)
{
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("enterAddressButton")), Qt::LeftButton);
    // The placeholder tells which name the machine gets when the field stays empty.
    EXPECT_EQ(nameField()->placeholderText(), QStringLiteral("Name: Manual machine"));
    enter(QStringLiteral("10.0.0.7"), QStringLiteral("Lathe"));
    EXPECT_EQ(rowNames(), QStringList{inertText(QStringLiteral("Lathe"))});
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("destinationName"))->text(), inertText(QStringLiteral("Lathe")));
    enter(QStringLiteral("10.0.0.8"));
    EXPECT_EQ(
        rowNames(), (QStringList{inertText(QStringLiteral("Lathe")), inertText(QStringLiteral("Manual machine"))}));

    // A scan lists the selection alone; typing the lathe's address again shows its name.
    harness.services.log->discoveries.back()->end();
    QTest::mouseClick(child<QWidget>(*view, QStringLiteral("scanButton")), Qt::LeftButton);
    harness.services.log->discoveries.back()->end();
    EXPECT_EQ(rowNames(), QStringList{inertText(QStringLiteral("Manual machine"))});
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("enterAddressButton")), Qt::LeftButton);
    // The field itself must be empty, or the placeholder checked next would not be visible to the
    // user.
    EXPECT_TRUE(nameField()->text().isEmpty());
    retype(child<QLineEdit>(*view, QStringLiteral("manualAddressField")), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(nameField()->placeholderText(), QStringLiteral("Name: Lathe"));
    // No name is typed this time, so Lathe can only come from what was remembered for the address.
    enter(QStringLiteral("10.0.0.7"));
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Lathe"));
}

TEST_F(ManualMachinesTest, TheContextMenuRenamesAndRemovesMachinesEnteredByHandOnly)
{
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("Bench Router"), QStringLiteral("10.0.0.2")));
    harness.services.log->discoveries.back()->end();
    enter(QStringLiteral("10.0.0.7"));
    ASSERT_EQ(rowNames().size(), 2);
    // Row 0 was announced by the discovery and not typed in, so it has nothing to rename or
    // remove.
    EXPECT_EQ(menuOf(0), nullptr);

    QMenu* menu = menuOf(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    auto* rename = child<QAction>(*menu, QStringLiteral("renameMachineAction"));
    EXPECT_EQ(rename->text(), QStringLiteral("Rename\u2026"));
    rename->trigger();
    // trigger() runs the action but does not close the menu as a click on it would.
    menu->close();
    // The dialog must still be open after trigger() has returned. Running it with exec() would
    // block the test inside trigger().
    auto* question = list->window()->findChild<QInputDialog*>(QStringLiteral("renameMachineDialog"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->textValue(), QStringLiteral("Manual machine"));
    EXPECT_EQ(question->labelText(), QStringLiteral("Name for the machine at 10.0.0.7:2222"));
    // Looked up by type alone, as this is the input dialog's own field.
    auto* field = question->findChild<QLineEdit*>();
    retype(field, QStringLiteral("Lathe"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(rowNames().last(), inertText(QStringLiteral("Lathe")));
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("destinationName"))->text(), inertText(QStringLiteral("Lathe")));

    // Asked for afresh, since the first menu was closed and its pointer should not be relied on.
    menu = menuOf(1);
    ASSERT_NE(menu, nullptr);
    child<QAction>(*menu, QStringLiteral("removeMachineAction"))->trigger();
    settle();
    EXPECT_EQ(rowNames(), QStringList{inertText(QStringLiteral("Bench Router"))});
    // Removing the selected machine does not pass the selection on to Bench Router, and the card
    // falls back to its placeholder.
    EXPECT_EQ(harness.model->selectedMachine(), std::nullopt);
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("destinationPlaceholder"))->isVisible());
}

TEST_F(ManualMachinesTest, DeleteRemovesTheCurrentMachineWhenItWasEnteredByHand)
{
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("Bench Router"), QStringLiteral("10.0.0.2")));
    harness.services.log->discoveries.back()->end();
    enter(QStringLiteral("10.0.0.7"), QStringLiteral("Lathe"));
    enter(QStringLiteral("10.0.0.8"), QStringLiteral("Mill 2"));
    list->setFocus();
    // Mill 2 was entered last and is the current row, so it goes while Lathe, also entered by
    // hand, stays.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(rowNames(), (QStringList{inertText(QStringLiteral("Bench Router")), inertText(QStringLiteral("Lathe"))}));

    // Makes the announced machine current. Delete must then leave both rows and the selection as
    // they are.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    harness.services.log->endPendingChecks();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(rowNames().size(), 2);
    EXPECT_EQ(harness.model->selectedMachine()->name, QStringLiteral("Bench Router"));
}

} // namespace
} // namespace quorvel::testing
