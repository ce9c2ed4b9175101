// The machine list and the destination card show only statuses that a check has just found, and
// keep the selected machine lit by its id.
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/MachineList.h"
#include "ui/MachineListModel.h"
#include "ui/MachineRowDelegate.h"
#include "ui/Palette.h"
#include "ui/StatusBadge.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Runs the main window on fake services and looks at which machine statuses reach the screen and
// how rows are drawn. The tests play the network's part: they deliver machines through the logged
// discoveries and end the logged checks themselves, then read the badge, the rows and the
// delegate's colours. The first test builds its own store, since the remembered machine must be
// there before the model opens; the others share a fixture with a window of fixed size.
TEST(MachineStatusTest, TheRememberedMachineIsCheckedWhenTheWindowOpensAndAtEachScan)
{
    Workspace workspace;
    // Stored as connected before AppModel is built on the same store, so the badge would read
    // Connected below if the stored status were shown.
    AppPersistence(workspace.store())
        .setSelectedMachine(
            machine(QStringLiteral("Bench Router"), QStringLiteral("127.0.0.1"), 2222, ConnectionStatus::connected));
    FakeServices services;
    AppModel model(services.make(), std::make_unique<AppPersistence>(workspace.store()));
    ContentView view(model);
    view.show();

    auto* badge = child<StatusBadge>(view, QStringLiteral("statusBadge"));
    ASSERT_EQ(services.log->checks.size(), 1U);
    EXPECT_EQ(badge->text(), QStringLiteral("Connecting")) << "the remembered status is no news";
    services.log->endPendingChecks(std::make_exception_ptr(std::runtime_error("Connection refused")));
    EXPECT_EQ(badge->text(), QStringLiteral("Unavailable"));
    EXPECT_EQ(view.errorAlert(), nullptr) << "a check nobody asked for raises no alert";

    // The discovery already under way ends before the click asks for another scan.
    services.log->discoveries.back()->end();
    QTest::mouseClick(child<QToolButton>(view, QStringLiteral("scanButton")), Qt::LeftButton);
    ASSERT_EQ(services.log->checks.size(), 2U) << "one more check for the scan";
    EXPECT_EQ(badge->text(), QStringLiteral("Connecting"));
    services.log->endPendingChecks();
    EXPECT_EQ(badge->text(), QStringLiteral("Connected"));
}

class MachineListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ContentView>(*harness.model);
        view->resize(1000, 700);
        view->show();
        list = child<MachineList>(*view, QStringLiteral("machineList"));
    }

    // In viewport coordinates, so clicks at this place go to list->viewport() and not to the list.
    [[nodiscard]] QRect rowRect(int row) const { return list->visualRect(list->model()->index(row, 0)); }
    [[nodiscard]] bool isSelected(int row) const { return list->selectionModel()->isRowSelected(row); }

    // Declared before view and so destroyed after it, because the view works on harness.model.
    ModelHarness harness;
    std::unique_ptr<ContentView> view;
    // Found inside view by SetUp, so it is valid only as long as view is.
    MachineList* list = nullptr;
};

TEST_F(MachineListTest, TheSelectedRowStaysLitWhenItsStatusChangesAndDrawsInHighlightedText)
{
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Alpha"), QStringLiteral("192.168.1.2")));
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Beta"), QStringLiteral("192.168.1.3")));
    settle();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    harness.services.log->endPendingChecks();

    // The discoverer reports the machine again with its announced status: another value, same id.
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("Beta"), QStringLiteral("192.168.1.3"), 2222, ConnectionStatus::busy));
    settle();
    // The list now holds Beta as busy while the selected machine keeps the result of its check.
    // The two values differ, so a selection matched by value would lose row 1.
    EXPECT_NE(harness.model->machines().at(1), *harness.model->selectedMachine());
    ASSERT_TRUE(isSelected(1));
    EXPECT_FALSE(isSelected(0));

    // What the delegate paints the selected busy row and the other one with.
    const QPalette palette = list->palette();
    const MachineRowDelegate::Colors lit = MachineRowDelegate::colors(ConnectionStatus::busy, true, palette);
    for (const QColor& text : {lit.name, lit.address, lit.busy}) {
        EXPECT_EQ(text, palette.color(QPalette::HighlightedText));
    }
    // Row 0 is not selected, so its address is measured against the plain Base background.
    EXPECT_GE(Palette::contrast(MachineRowDelegate::colors(list->rows().machineAt(0).status, false, palette).address,
                  palette.color(QPalette::Base)),
        Palette::minimumContrast);
}

TEST_F(MachineListTest, RowsShowThePortWhenItIsNotTheUsualOne)
{
    for (const quint16 port : {2222, 2223, 2224}) {
        harness.services.log->discoveries.back()->deliver(
            machine(QStringLiteral("Simulator %1").arg(port), QStringLiteral("127.0.0.1"), port));
    }
    settle();
    const QStringList expected{
        QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:2223"), QStringLiteral("127.0.0.1:2224")};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(list->model()->index(index, 0).data(MachineListModel::addressRole).toString(), expected.at(index));
    }
}

} // namespace
} // namespace quorvel::testing
