// Machines entered by hand carry a name, kept by machine id in the store; they can be renamed and
// removed, while the list's rules for scans and announced machines stay as they are.
#include "core/AppModel.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace testing;

const QString lathe = QStringLiteral("10.0.0.7:2222");

class NamedMachinesTest : public ::testing::Test {
protected:
    std::unique_ptr<AppModel> makeModel()
    {
        return std::make_unique<AppModel>(services_.make(), std::make_unique<AppPersistence>(*store_));
    }

    [[nodiscard]] QStringList listed() const
    {
        QStringList names;
        for (const Machine& machine : model_->machines()) {
            names << machine.name + QLatin1Char('@') + machine.id();
        }
        return names;
    }

    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    AppPersistence stored_{*store_};
    FakeServices services_;
    std::unique_ptr<AppModel> model_ = makeModel();
};

TEST_F(NamedMachinesTest, ANameIsKeptByIdAndReturnsWhenTheMachineIsEnteredAgain)
{
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("  Lathe  "));
    model_->addManualMachine(QStringLiteral("10.0.0.8"), 2222);
    EXPECT_EQ(
        listed(), (QStringList{QStringLiteral("Lathe@10.0.0.7:2222"), QStringLiteral("Manual machine@10.0.0.8:2222")}));
    EXPECT_EQ(stored_.machineNames(), (QMap<QString, QString>{{lathe, QStringLiteral("Lathe")}}));

    // A scan keeps only the selection; the lathe, entered again without a name, is the lathe again.
    model_->discover();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Manual machine@10.0.0.8:2222")});
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("   "));
    EXPECT_EQ(model_->selectedMachine()->name, QStringLiteral("Lathe"));
    EXPECT_EQ(stored_.selectedMachine()->name, QStringLiteral("Lathe"));
    // Entered again with a new name, the listed entry takes it.
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("Old Lathe"));
    EXPECT_EQ(listed().last(), QStringLiteral("Old Lathe@10.0.0.7:2222"));
    EXPECT_EQ(model_->manualName(lathe), QStringLiteral("Old Lathe"));
    EXPECT_EQ(model_->manualName(QStringLiteral("10.0.0.9:2222")), QStringLiteral("Manual machine"));
}

TEST_F(NamedMachinesTest, AnAnnouncedMachinesOwnNameWinsAtItsId)
{
    model_->discover();
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("Lathe"));
    services_.log->discoveries.back()->deliver(Machine{
        QStringLiteral("Bench Router"), std::nullopt, QStringLiteral("10.0.0.7"), 2222, ConnectionStatus::busy});
    services_.log->discoveries.back()->end();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Bench Router@10.0.0.7:2222")});
    EXPECT_FALSE(model_->isManualMachine(lathe));
    EXPECT_FALSE(model_->renameMachine(lathe, QStringLiteral("Mine")));
    EXPECT_FALSE(model_->removeMachine(lathe));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Bench Router@10.0.0.7:2222")});
    // Entering it by hand now keeps the announced entry, and the selection follows it.
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("Lathe"));
    EXPECT_EQ(model_->selectedMachine()->name, QStringLiteral("Bench Router"));
    EXPECT_EQ(model_->machineName(lathe), QStringLiteral("Bench Router"));
}

TEST_F(NamedMachinesTest, RenamingReachesTheListTheSelectionAndTheStore)
{
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222);
    model_->addManualMachine(QStringLiteral("10.0.0.8"), 2222, QStringLiteral("Mill 2"));
    ASSERT_TRUE(model_->renameMachine(lathe, QStringLiteral(" Lathe ")));
    EXPECT_EQ(listed().first(), QStringLiteral("Lathe@10.0.0.7:2222"));
    EXPECT_EQ(model_->selectedMachine()->name, QStringLiteral("Mill 2"));

    ASSERT_TRUE(model_->renameMachine(QStringLiteral("10.0.0.8:2222"), QStringLiteral("Mill 3")));
    EXPECT_EQ(model_->selectedMachine()->name, QStringLiteral("Mill 3"));
    EXPECT_EQ(stored_.selectedMachine()->name, QStringLiteral("Mill 3"));
    // No name is the name a machine entered by hand gets, and nothing is kept for it.
    ASSERT_TRUE(model_->renameMachine(lathe, QString()));
    EXPECT_EQ(listed().first(), QStringLiteral("Manual machine@10.0.0.7:2222"));
    EXPECT_EQ(
        stored_.machineNames(), (QMap<QString, QString>{{QStringLiteral("10.0.0.8:2222"), QStringLiteral("Mill 3")}}));

    // After a restart the stored selection is still a machine entered by hand.
    model_ = makeModel();
    EXPECT_TRUE(model_->isManualMachine(QStringLiteral("10.0.0.8:2222")));
    EXPECT_EQ(model_->machineName(QStringLiteral("10.0.0.8:2222")), QStringLiteral("Mill 3"));
}

TEST_F(NamedMachinesTest, RemovingForgetsTheMachineAndItsNameAndTheSelection)
{
    model_->addManualMachine(QStringLiteral("10.0.0.8"), 2222, QStringLiteral("Mill 2"));
    model_->addManualMachine(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("Lathe"));
    ASSERT_TRUE(model_->removeMachine(QStringLiteral("10.0.0.8:2222")));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Lathe@10.0.0.7:2222")});
    EXPECT_EQ(model_->selectedMachine()->id(), lathe);

    ASSERT_TRUE(model_->removeMachine(lathe));
    EXPECT_TRUE(model_->machines().isEmpty());
    EXPECT_EQ(model_->selectedMachine(), std::nullopt);
    EXPECT_EQ(stored_.selectedMachine(), std::nullopt);
    EXPECT_TRUE(stored_.machineNames().isEmpty());
    EXPECT_FALSE(model_->removeMachine(lathe));
    EXPECT_EQ(model_->machineName(lathe), std::nullopt);
}

} // namespace
} // namespace quorvel
