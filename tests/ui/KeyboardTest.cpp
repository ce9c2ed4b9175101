// The windows by keyboard alone: visible focus, Return and Escape, shortcuts, access keys and
// names for buttons that show only an icon.
#include "app/QuorvelApp.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/AboutView.h"
#include "ui/ContentView.h"
#include "ui/MachineSidebar.h"
#include "ui/MainWindow.h"
#include "ui/ManualEntryForm.h"
#include "ui/SettingsView.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Sends key events to the app's windows and checks where the focus lands and what the model or the
// windows then show. SetUp() has to activate the main window before any key is sent, then provides
// one selected machine and two chosen files, so that the buttons and the recent rows can be used.
// The tests find widgets mostly by object name and call settle() where the result depends on
// events still to be processed.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = quietApp(workspace, services);
        window().show();
        QApplication::setActiveWindow(&window());
        // Activation arrives as an event, and focusWidget() is null while no window of the app is
        // active. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        services.log->discoveries.back()->deliver(machine(QStringLiteral("Bench Router")));
        services.log->discoveries.back()->end();
        app->model().selectMachine(app->model().machines().front());
        services.log->endPendingChecks();
        // newer.nc is chosen last and so is the selected file; older.nc is left as a recent file
        // to go back to.
        for (const QString& name : {QStringLiteral("older.nc"), QStringLiteral("newer.nc")}) {
            app->model().chooseFile(workspace.jobFile(name));
        }
        settle();
    }

    void TearDown() override
    {
        // Destroyed here and not with the fixture, so that events left over from its destruction
        // are processed while the workspace and the services still exist.
        app.reset();
        settle();
    }

    [[nodiscard]] MainWindow& window() { return app->mainWindow(); }
    // Null when no widget has the focus, so callers check it before use.
    [[nodiscard]] QWidget* focused() const { return QApplication::focusWidget(); }

    Workspace workspace;
    FakeServices services;
    std::unique_ptr<QuorvelApp> app;
};

TEST_F(KeyboardTest, EveryControlReachedByTabShowsThatItHasTheFocus)
{
    // Opens the form, so that its fields are among the controls Tab can reach.
    window().content().sidebar().manualEntry().setShowingEntry(true);
    settle();
    QList<QWidget*> reached;
    // The walk ends at the first widget met twice, which means Tab has gone round; 40 is only a
    // bound in case it never does.
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(focused() ? focused() : &window(), Qt::Key_Tab);
        QWidget* widget = focused();
        ASSERT_NE(widget, nullptr);
        if (reached.contains(widget)) {
            break;
        }
        reached.append(widget);
    }
    EXPECT_GE(reached.size(), 8) << "the sidebar's and the cards' controls";
    for (QWidget* widget : reached) {
        // The focus is given with the Tab reason, because a widget may draw its mark only for
        // focus that comes from the keyboard.
        widget->setFocus(Qt::TabFocusReason);
        settle();
        const QImage withFocus = widget->grab().toImage();
        window().setFocus(Qt::TabFocusReason);
        widget->clearFocus();
        settle();
        // Both pictures show the same widget in the same state apart from the focus, so equal
        // pictures mean that nothing marks it.
        const QImage without = widget->grab().toImage();
        EXPECT_NE(withFocus, without) << "no focus mark on " << widget->metaObject()->className() << " "
                                      << widget->objectName().toStdString();
    }
}

TEST_F(KeyboardTest, ReturnPressesTheFocusedButton)
{
    auto* review = child<QPushButton>(window(), QStringLiteral("reviewUploadButton"));
    review->setFocus(Qt::TabFocusReason);
    // An ordinary Qt button answers to Space, and to Return only on some platforms or in dialogs,
    // so this is behaviour the window has to provide.
    QTest::keyClick(review, Qt::Key_Return);
    EXPECT_TRUE(app->model().showConfirmation());
}

TEST_F(KeyboardTest, ReturnInEitherAddressFieldOrOnAddAddsTheMachineAndClosesTheForm)
{
    ManualEntryForm& form = window().content().sidebar().manualEntry();
    auto* open = child<QPushButton>(window(), QStringLiteral("enterAddressButton"));
    auto* address = child<QLineEdit>(window(), QStringLiteral("manualAddressField"));
    auto* port = child<QLineEdit>(window(), QStringLiteral("manualPortField"));
    auto* add = child<QPushButton>(window(), QStringLiteral("manualAddButton"));
    // Each case has its own address, so the selected machine tells which case added it and a
    // leftover from the one before cannot pass.
    const std::pair<QWidget*, const char*> cases[] = {
        {address, "192.168.1.40:2222"},
        {port, "192.168.1.41:2222"},
        {add, "192.168.1.42:2222"},
    };
    for (const auto& [target, id] : cases) {
        const QString wanted = QString::fromLatin1(id);
        QTest::mouseClick(open, Qt::LeftButton);
        address->setText(wanted.section(QLatin1Char(':'), 0, 0));
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        settle();
        ASSERT_TRUE(app->model().selectedMachine());
        EXPECT_EQ(app->model().selectedMachine()->id(), wanted);
        EXPECT_FALSE(form.isShowingEntry()) << target->objectName().toStdString();
        EXPECT_FALSE(address->isVisible());
        // The field that had the focus is hidden now; the focus returns to the button that opened
        // the form, so that the keyboard user keeps their place.
        EXPECT_EQ(focused(), open) << target->objectName().toStdString();
    }
}

TEST_F(KeyboardTest, EscapeClosesTheManualEntrySettingsAndAbout)
{
    ManualEntryForm& form = window().content().sidebar().manualEntry();
    QTest::mouseClick(child<QPushButton>(window(), QStringLiteral("enterAddressButton")), Qt::LeftButton);
    auto* address = child<QLineEdit>(window(), QStringLiteral("manualAddressField"));
    // Opening the form puts the focus in the address field without a further step.
    ASSERT_TRUE(address->hasFocus());
    QTest::keyClick(address, Qt::Key_Escape);
    EXPECT_FALSE(form.isShowingEntry());
    EXPECT_EQ(focused(), child<QPushButton>(window(), QStringLiteral("enterAddressButton")));

    for (QWidget* small : {static_cast<QWidget*>(&app->settingsView()), static_cast<QWidget*>(&app->aboutView())}) {
        small == &app->settingsView() ? app->showSettings() : app->showAbout();
        // Each window is made active before Escape is sent, as the main window or the one before
        // it may still be active.
        QApplication::setActiveWindow(small);
        ASSERT_TRUE(QTest::qWaitForWindowActive(small));
        QTest::keyClick(small, Qt::Key_Escape);
        EXPECT_FALSE(small->isVisible()) << small->objectName().toStdString();
    }
}

TEST_F(KeyboardTest, ShortcutsAccessKeysAndNamesOfIconButtons)
{
    QTest::keyClick(&window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(app->settingsView().isVisible());

    for (QAction* menu : window().menuBar()->actions()) {
        EXPECT_TRUE(menu->text().contains(QLatin1Char('&'))) << menu->text().toStdString();
        for (QAction* item : menu->menu()->actions()) {
            // Separators have no text and so no access key.
            if (!item->isSeparator()) {
                EXPECT_TRUE(item->text().contains(QLatin1Char('&'))) << item->text().toStdString();
            }
        }
    }
    for (QAbstractButton* button : window().findChildren<QAbstractButton*>()) {
        // A button without text shows only an icon, so a screen reader has nothing but the
        // accessible name to read. Hidden buttons are passed over.
        if (button->text().isEmpty() && button->isVisible()) {
            EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
        }
    }
}

TEST_F(KeyboardTest, TheFocusStaysOnTheRecentFileThatWasChosen)
{
    QWidget* older = nullptr;
    for (QWidget* row : window().findChildren<QWidget*>(QStringLiteral("recentFileRow"))) {
        if (row->accessibleName() == QStringLiteral("older.nc")) {
            older = row;
        }
    }
    ASSERT_NE(older, nullptr);
    older->setFocus(Qt::TabFocusReason);
    QTest::keyClick(older, Qt::Key_Space);
    settle();
    EXPECT_EQ(app->model().selectedFile()->fileName(), QStringLiteral("older.nc"));
    // Choosing a file may rebuild the rows, so the focused widget is asked for its name and not
    // compared with the pointer taken before.
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("recentFileRow"));
    EXPECT_EQ(focused()->accessibleName(), QStringLiteral("older.nc"));
}

} // namespace
} // namespace quorvel::testing
