#pragma once

#include "core/AppModel.h"
#include "support/HeldPort.h"
#include "support/UiHarness.h"
#include "ui/MachineSidebar.h"

#include <QtGlobal>

#include <memory>

namespace quorvel::testing {

// What one flood did to the window.
struct FloodOutcome {
    // Announcements sent while the scan listened: all of them, unless the machine was too busy to
    // send them within the scan.
    int sent = 0;
    int reachedModel = 0;
    // The longest time the event loop took between two beats of a 10 ms timer during the scan.
    qint64 longestGapMs = 0;
    qint64 residentGrowthBytes = 0;
};

// A hundred thousand distinct machine announcements from the same network, sent on loopback
// within one scan of the real discoverer, into the model and a machine list on screen. The
// discoverer listens on a port held for the object's life. Used by MachineFloodTest, which holds
// the window to its answers, and by quorvel-flood-bench, which reports how quickly it answers.
class MachineFlood {
public:
    static constexpr int announcements = 100'000;

    MachineFlood();
    MachineFlood(const MachineFlood&) = delete;
    MachineFlood& operator=(const MachineFlood&) = delete;
    ~MachineFlood();

    [[nodiscard]] AppModel& model() { return *model_; }
    [[nodiscard]] MachineSidebar& sidebar() { return *sidebar_; }

    // Starts a scan, floods it and returns once the scan has ended and the window has settled.
    [[nodiscard]] FloodOutcome run();

private:
    HeldUdpPort port_{HeldUdpPort::Sharing::withListeners};
    Workspace workspace_;
    int reachedModel_ = 0;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MachineSidebar> sidebar_;
};

} // namespace quorvel::testing
