#pragma once

#include "link/NetworkThread.h"
#include "transfer/JobFilePool.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace quorvel {

// The network threads and the job-file workers of the desktop program's services. Going away, it
// first lets the engine operations still under way wind down (a cancelled upload tells the
// machine and closes its connection), for at most drainTimeout, and then stops the threads.
// Destroy it on the UI thread.
class EngineNetwork final {
public:
    explicit EngineNetwork(std::chrono::milliseconds drainTimeout = std::chrono::seconds(2),
        std::size_t threads = NetworkThread::threadsFor(4));
    EngineNetwork(const EngineNetwork&) = delete;
    EngineNetwork& operator=(const EngineNetwork&) = delete;
    ~EngineNetwork();

    [[nodiscard]] asio::io_context& context() { return thread_.context(); }
    // For each upload: the threads in turn.
    [[nodiscard]] asio::io_context& nextContext() { return thread_.nextContext(); }
    // Shared by every upload, so that a file prepared once serves them all.
    [[nodiscard]] const std::shared_ptr<JobFilePool>& files() const { return files_; }
    // The one worker that reads chosen files for their summaries, one after another: a long read
    // holds up neither a digest nor the chunks of an upload.
    [[nodiscard]] const std::shared_ptr<JobFilePool>& inspectionPool() const { return inspectionPool_; }
    // Held by each engine operation until it has ended. Safe from any thread; the token may be
    // released on any thread.
    [[nodiscard]] std::shared_ptr<void> operationToken();

private:
    struct Operations;

    std::chrono::milliseconds drainTimeout_;
    std::shared_ptr<Operations> operations_;
    // Outlives the threads, so that no upload reads from workers that are gone.
    std::shared_ptr<JobFilePool> files_;
    std::shared_ptr<JobFilePool> inspectionPool_;
    NetworkThread thread_;
};

} // namespace quorvel
