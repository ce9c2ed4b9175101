#pragma once

#include "transfer/PreparedJobFile.h"
#include "values/JobFilePreparing.h"

#include <asio/thread_pool.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace quorvel {

// The threads of the engine's blocking job-file work, so that none of it runs on a network
// thread: preparing job files (PreparedJobFile::open) and reading their chunks during uploads.
// It keeps the latest prepared file and gives it again while the file on disk keeps its path and
// identity (device, inode, size, modification time), and a request for a file that is being
// prepared joins that preparation: the uploads of one command to many machines, and an upload
// confirmed while the desktop still digests the chosen file, read and digest it once.
//
//   auto files = std::make_shared<JobFileWorkers>();
//   std::shared_ptr<void> ticket = files->acquire(file, [](PreparedJobFilePtr prepared, std::exception_ptr error) { });
//
// Make it before and destroy it after everything that uses it, never on one of its own threads.
class JobFileWorkers final : public JobFilePreparing {
public:
    // Blocking: prepares one file, telling the listener how far it got; PreparedJobFile::open
    // unless a test needs another.
    using Preparing = std::function<PreparedJobFilePtr(const JobFile&, std::stop_token, PreparationListener&)>;
    // The prepared file, or nullptr and the error.
    using Prepared = std::function<void(PreparedJobFilePtr, std::exception_ptr)>;
    // What a request hears before the prepared file while the file is being digested: `opened`
    // with its size once it is open, then `soon` once the rest of the digest should take no
    // longer than `lead`, judged by its pace so far. Neither runs for a file prepared already, nor
    // after `prepared`.
    struct Ahead {
        std::function<void(qint64 size)> opened;
        std::function<void()> soon;
        std::chrono::steady_clock::duration lead;
    };

    struct Settings {
        std::size_t threads = 2;
        // How many chunks an upload whose machine asks in order has read ahead of its requests.
        int readAheadChunks = 32;
    };

    explicit JobFileWorkers(Settings settings = defaultSettings(), Preparing preparing = openForReal());
    JobFileWorkers(const JobFileWorkers&) = delete;
    JobFileWorkers& operator=(const JobFileWorkers&) = delete;
    // Stops the preparations under way and waits for the work begun; later requests get CancellationError.
    ~JobFileWorkers() override;

    [[nodiscard]] static Settings defaultSettings();

    // `prepared` runs once on a worker, unless the returned ticket was released before: it may
    // run while the ticket is being released on another thread, so the caller guards its side
    // (the same holds for `ahead`'s callbacks, which run on a worker before it).
    // A preparation goes on while at least one of the tickets that wait for it is held, and
    // stops (CancellationError) once the last of them is released. Any thread.
    [[nodiscard]] std::shared_ptr<void> acquire(const JobFile& file, Prepared prepared, Ahead ahead = {});

    // JobFilePreparing: acquire() with a handle; onEnd on a worker.
    [[nodiscard]] TaskHandlePtr prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd) override;

    // Runs blocking file work on a worker. Any thread.
    void post(std::function<void()> work);

    [[nodiscard]] int readAheadChunks() const { return settings_.readAheadChunks; }

private:
    struct Shared;
    struct Run;
    struct Ticket;
    struct Waiter;
    class RunListener;

    [[nodiscard]] static Preparing openForReal();
    // The run this request starts, or nothing when it was served or joined another.
    static std::shared_ptr<Run> join(
        const std::shared_ptr<Shared>& shared, const std::shared_ptr<Ticket>& ticket, const QString& path);
    static void digest(
        const std::shared_ptr<Shared>& shared, const std::shared_ptr<Run>& run, const QString& path, qint64 size);

    Settings settings_;
    std::shared_ptr<Shared> shared_;
    asio::thread_pool pool_;
};

} // namespace quorvel
