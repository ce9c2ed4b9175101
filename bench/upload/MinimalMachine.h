#pragma once

#include <QtGlobal>

#include <optional>
#include <thread>

#include <sched.h>

namespace quorvel::bench {

// The cheapest machine there can be, for telling the uploader's cost from the simulator's: one
// blocking socket on a thread of its own, frames cut by their length field alone (no checksum, no
// copy of the file kept), the capability query answered, chunks asked for in order, then fileEnd. Serves one upload.
class MinimalMachine {
public:
    // With `cpus`, its thread runs on those CPUs only.
    explicit MinimalMachine(const std::optional<cpu_set_t>& cpus = std::nullopt);
    MinimalMachine(const MinimalMachine&) = delete;
    MinimalMachine& operator=(const MinimalMachine&) = delete;
    ~MinimalMachine();

    [[nodiscard]] quint16 port() const { return port_; }
    // Returns once the machine has served its upload (or its connection ended).
    void waitUntilServed();

private:
    void serve() const;

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

} // namespace quorvel::bench
