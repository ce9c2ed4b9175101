// The window during a flood of a hundred thousand machine announcements, as MachineFloodTest
// sends it: how long the event loop went without answering, how much of the flood reached the
// model, and how much memory the flood cost. bench/README.md explains the figures.
//
//   quorvel-flood-bench [--repetitions N]
#include "Repetitions.h"
#include "Spread.h"
#include "support/MachineFlood.h"
#include "support/UiHarness.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const auto application = quorvel::testing::offscreenApplication(argc, argv);
    const std::optional<int> repeated = quorvel::bench::repetitionsArgument("quorvel-flood-bench", 5);
    if (!repeated) {
        return 1;
    }
    const int repetitions = *repeated;

    std::vector<double> sent;
    std::vector<double> longestGap;
    std::vector<double> reached;
    std::vector<double> growth;
    for (int repetition = 1; repetition <= repetitions; ++repetition) {
        std::fprintf(stderr, "repetition %d of %d\n", repetition, repetitions);
        // A fresh window, model and discoverer every time, as a newly started program has.
        quorvel::testing::MachineFlood flood;
        const quorvel::testing::FloodOutcome outcome = flood.run();
        sent.push_back(outcome.sent);
        longestGap.push_back(double(outcome.longestGapMs));
        reached.push_back(outcome.reachedModel);
        growth.push_back(double(outcome.residentGrowthBytes) / (1 << 20));
    }
    std::printf("%d announcements per flood within one %lld ms scan, a heartbeat every 10 ms\n",
        quorvel::testing::MachineFlood::announcements,
        static_cast<long long>(quorvel::AppModel::discoveryDuration.count()));
    quorvel::bench::printSpreadHeader(repetitions);
    quorvel::bench::printSpread("longest event-loop gap during the flood, ms", longestGap);
    quorvel::bench::printSpread("announcements sent within the scan", sent);
    quorvel::bench::printSpread("announcements that reached the model", reached);
    quorvel::bench::printSpread("resident size growth (peak), MiB", growth);
    return 0;
}
