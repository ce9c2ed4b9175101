// A flood of distinct machine announcements from the same network, through the real discoverer on
// a loopback port into the model and the machine list on screen: the window keeps answering, its
// memory stays bounded and the list keeps the scan's limit, saying that more announced themselves.
// How quickly the window answers during the flood is the benchmark's figure (quorvel-flood-bench).
#include "support/MachineFlood.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/MachineList.h"
#include "ui/MachineListModel.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstdio>

namespace quorvel::testing {
namespace {

// Only a frozen window counts as a stall: on a loaded machine the event loop may well wait a few
// hundred milliseconds for its turn.
constexpr qint64 frozenMs = 2000;
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer far more announcements get through the larger receive buffer, and freed
// memory stays in quarantine (256 MiB by default) before it is reused.
constexpr qint64 growthBound = 512LL << 20;
#else
constexpr qint64 growthBound = 64LL << 20;
#endif

TEST(MachineFloodTest, AHundredThousandAnnouncementsLeaveTheWindowAnsweringAndTheListAtItsLimit)
{
    MachineFlood flood;
    auto* note = child<QLabel>(flood.sidebar(), QStringLiteral("moreMachinesNote"));
    EXPECT_FALSE(note->isVisibleTo(&flood.sidebar()));

    const FloodOutcome outcome = flood.run();

    std::printf("[ flood    ] %d announcements sent, %d reached the model, longest gap %lld ms, resident size +%lld "
                "MiB (peak)\n",
        outcome.sent, outcome.reachedModel, static_cast<long long>(outcome.longestGapMs),
        static_cast<long long>(outcome.residentGrowthBytes >> 20));
    EXPECT_GT(outcome.reachedModel, AppModel::machineLimit);
    EXPECT_LT(outcome.longestGapMs, frozenMs) << "the event loop froze";
    EXPECT_LT(outcome.residentGrowthBytes, growthBound);
    EXPECT_EQ(flood.model().machines().size(), AppModel::machineLimit);
    auto* list = child<MachineList>(flood.sidebar(), QStringLiteral("machineList"));
    EXPECT_EQ(list->model()->rowCount(), AppModel::machineLimit);
    EXPECT_TRUE(flood.model().moreMachinesAnnounced());
    EXPECT_TRUE(note->isVisibleTo(&flood.sidebar()));
    EXPECT_EQ(note->text(), QStringLiteral("More machines announced themselves than the list shows (1000)."));
}

} // namespace
} // namespace quorvel::testing
