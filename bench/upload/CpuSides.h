#pragma once

#include <sched.h>

namespace quorvel::bench {

// The CPUs this process may use, split in two disjoint halves: one for the machine's side of a
// measurement, one for the uploader's. Pinned that way, neither the pair nor quorvel-cli with
// quorvel-sim gains from the scheduler putting both sides on one CPU, where a wake-up costs no
// interrupt between processors and the bytes stay in one cache: the pair, two single-threaded
// processes, gets that placement far more often than two programs with several threads each,
// which makes its rate swing between runs.
struct CpuSides {
    cpu_set_t machine;
    cpu_set_t uploader;

    // Nothing to split (one CPU) gives both sides every CPU.
    [[nodiscard]] static CpuSides ofThisProcess();
};

// Keeps the calling thread on `cpus` while it exists, so that the threads and processes it starts
// meanwhile inherit them; then gives it back the CPUs it had.
class PinnedThread {
public:
    explicit PinnedThread(const cpu_set_t& cpus);
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;
    ~PinnedThread();

private:
    cpu_set_t previous_;
};

} // namespace quorvel::bench
