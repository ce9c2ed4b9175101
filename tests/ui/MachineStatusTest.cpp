// The machine list and the destination card show only statuses that a check has just found, and
// keep the selected machine lit by its id.
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/ContentView.h"
#include "ui/MachineRow.h"
#include "ui/Palette.h"
#include "ui/StatusBadge.h"

#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

TEST(MachineStatusTest, TheRememberedMachineIsCheckedWhenTheWindowOpensAndAtEachScan)
{
    Workspace workspace;
    AppPersistence(workspace.store())
        .setSelectedMachine(
            machine(QStringLiteral("Bench Router"), QStringLiteral("127.0.0.1"), 2222, ConnectionStatus::connected));
    FakeServices services;
    EngineServices taken = services.make();
    AppModel model(std::move(taken.discoverer), std::move(taken.connector), std::move(taken.makeUploader),
        std::make_unique<AppPersistence>(workspace.store()));
    ContentView view(model);
    view.show();

    auto* badge = child<StatusBadge>(view, QStringLiteral("statusBadge"));
    ASSERT_EQ(services.log->checks.size(), 1U);
    EXPECT_EQ(badge->text(), QStringLiteral("Connecting")) << "the remembered status is no news";
    services.log->endPendingChecks(std::make_exception_ptr(std::runtime_error("Connection refused")));
    EXPECT_EQ(badge->text(), QStringLiteral("Unavailable"));
    EXPECT_EQ(view.errorAlert(), nullptr) << "a check nobody asked for raises no alert";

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
        list = child<QListWidget>(*view, QStringLiteral("machineList"));
    }

    [[nodiscard]] MachineRow* row(int index) const
    {
        return qobject_cast<MachineRow*>(list->itemWidget(list->item(index)));
    }

    ModelHarness harness;
    std::unique_ptr<ContentView> view;
    QListWidget* list = nullptr;
};

TEST_F(MachineListTest, TheSelectedRowStaysLitWhenItsStatusChangesAndDrawsInHighlightedText)
{
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Alpha"), QStringLiteral("192.168.1.2")));
    harness.services.log->discoveries.back()->deliver(machine(QStringLiteral("Beta"), QStringLiteral("192.168.1.3")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    harness.services.log->endPendingChecks();

    // The discoverer reports the machine again with its announced status: another value, same id.
    harness.services.log->discoveries.back()->deliver(
        machine(QStringLiteral("Beta"), QStringLiteral("192.168.1.3"), 2222, ConnectionStatus::busy));
    settle();
    EXPECT_NE(harness.model->machines().at(1), *harness.model->selectedMachine());
    EXPECT_TRUE(list->item(1)->isSelected());
    ASSERT_TRUE(row(1)->isSelected());
    EXPECT_FALSE(row(0)->isSelected());

    const QPalette palette = QApplication::palette();
    for (const char* name : {"machineName", "machineAddress", "busyLabel"}) {
        auto* label = child<QLabel>(*row(1), QString::fromLatin1(name));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), palette.color(QPalette::HighlightedText)) << name;
    }
    EXPECT_GE(Palette::contrast(
                  child<QLabel>(*row(0), QStringLiteral("machineAddress"))->palette().color(QPalette::WindowText),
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
        EXPECT_EQ(child<QLabel>(*row(index), QStringLiteral("machineAddress"))->text(), expected.at(index));
    }
}

} // namespace
} // namespace quorvel::testing
