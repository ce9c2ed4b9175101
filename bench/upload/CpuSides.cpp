/*
 * Splits the CPUs the calling thread may use, and swaps that thread's set for the length of a
 * scope.
 */
#include "CpuSides.h"

#include <vector>

namespace quorvel::bench {

CpuSides CpuSides::ofThisProcess()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    (void)sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpus.push_back(cpu);
        }
    }
    if (cpus.size() < 2) {
        return CpuSides{allowed, allowed};
    }
    CpuSides sides{};
    CPU_ZERO(&sides.machine);
    CPU_ZERO(&sides.uploader);
    for (std::size_t index = 0; index < cpus.size(); ++index) {
        // With an odd count the uploader gets the extra one: of CPUs 0 to 4, the machine has 0 and
        // 1, the uploader 2 to 4.
        CPU_SET(cpus[index], index < cpus.size() / 2 ? &sides.machine : &sides.uploader);
    }
    return sides;
}

PinnedThread::PinnedThread(const cpu_set_t& cpus)
{
    CPU_ZERO(&previous_);
    (void)sched_getaffinity(0, sizeof previous_, &previous_);
    (void)sched_setaffinity(0, sizeof cpus, &cpus);
}

PinnedThread::~PinnedThread()
{
    (void)sched_setaffinity(0, sizeof previous_, &previous_);
}

} // namespace quorvel::bench
