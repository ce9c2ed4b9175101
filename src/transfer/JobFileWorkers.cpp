#include "transfer/JobFileWorkers.h"

#include "base/QuorvelError.h"
#include "link/CallbackGate.h"

#include <asio/post.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel {

using Clock = std::chrono::steady_clock;

// One request waiting for a preparation.
struct JobFileWorkers::Waiter {
    Prepared prepared;
    Ahead ahead;
    bool toldOpened = false;
    bool toldSoon = false;
};

namespace {

using Calls = std::vector<std::function<void()>>;

// Outside Shared::mutex: a callback may release its ticket.
void callAll(const Calls& calls)
{
    for (const auto& call : calls) {
        call();
    }
}

} // namespace

// One preparation: the file it digests, who waits for it and how far it got.
struct JobFileWorkers::Run {
    // Shared::mutex held: what the waiters have yet to hear of how far the preparation got, each
    // marked as told; a waiter that came late hears at once what the others heard before.
    Calls news()
    {
        Calls due;
        if (!size) {
            return due;
        }
        const Clock::duration elapsed = Clock::now() - openedAt;
        for (auto& [ticket, waiter] : waiters) {
            if (!waiter.toldOpened) {
                waiter.toldOpened = true;
                if (waiter.ahead.opened) {
                    due.push_back([opened = waiter.ahead.opened, bytes = *size] { opened(bytes); });
                }
            }
            if (waiter.toldSoon || !waiter.ahead.soon) {
                continue;
            }
            // The pace so far, for the bytes still to digest.
            const bool isDue = digested >= *size
                || (digested > 0 && elapsed * double(*size - digested) / double(digested) <= waiter.ahead.lead);
            if (isDue) {
                waiter.toldSoon = true;
                due.push_back(waiter.ahead.soon);
            }
        }
        return due;
    }

    QString path;
    std::optional<FileIdentity> identity;
    std::stop_source stop;
    bool finished = false;
    // Guarded by Shared::mutex.
    std::map<Ticket*, Waiter> waiters;
    std::optional<qint64> size;
    qint64 digested = 0;
    Clock::time_point openedAt;
};

struct JobFileWorkers::Shared {
    explicit Shared(Preparing preparing) : preparing(std::move(preparing)) { }

    // Shared::mutex held.
    void leave(Ticket* ticket, const std::shared_ptr<Run>& run)
    {
        run->waiters.erase(ticket);
        if (run->waiters.empty() && !run->finished) {
            run->stop.request_stop();
        }
    }

    const Preparing preparing;
    std::mutex mutex;
    // Guarded by mutex.
    bool closing = false;
    PreparedJobFilePtr latest;
    std::shared_ptr<Run> running;
};

// One request: released, it leaves the preparation it waits for.
struct JobFileWorkers::Ticket {
    Ticket(std::weak_ptr<Shared> shared, Prepared prepared, Ahead ahead)
        : shared(std::move(shared)), waiter{std::move(prepared), std::move(ahead)}
    { }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    ~Ticket()
    {
        const std::shared_ptr<Shared> owner = shared.lock();
        if (!owner) {
            return;
        }
        const std::scoped_lock guard(owner->mutex);
        if (run) {
            owner->leave(this, run);
        }
    }

    const std::weak_ptr<Shared> shared;
    // Guarded by Shared::mutex; handed to the run that serves the ticket.
    Waiter waiter;
    std::shared_ptr<Run> run;
};

// Passes what a preparation reports on to the requests that wait for it, outside the lock.
class JobFileWorkers::RunListener final : public PreparationListener {
public:
    RunListener(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run)
        : shared_(std::move(shared)), run_(std::move(run))
    { }

    void opened(qint64 size) override
    {
        Calls due;
        {
            const std::scoped_lock guard(shared_->mutex);
            run_->size = size;
            run_->openedAt = Clock::now();
            due = run_->news();
        }
        callAll(due);
    }

    void digested(qint64 bytes) override
    {
        Calls due;
        {
            const std::scoped_lock guard(shared_->mutex);
            run_->digested = bytes;
            due = run_->news();
        }
        callAll(due);
    }

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Run> run_;
};

namespace {

// The engine's handle of one background preparation.
class PreparationHandle final : public TaskHandle {
public:
    explicit PreparationHandle(std::shared_ptr<CallbackGate> gate) : gate_(std::move(gate)) { }
    ~PreparationHandle() override { cancel(); }

    void setTicket(std::shared_ptr<void> ticket) { ticket_ = std::move(ticket); }

    void cancel() override
    {
        gate_->close();
        ticket_.reset();
    }

private:
    std::shared_ptr<CallbackGate> gate_;
    std::shared_ptr<void> ticket_;
};

} // namespace

JobFileWorkers::JobFileWorkers(Settings settings, Preparing preparing)
    : settings_(settings), shared_(std::make_shared<Shared>(std::move(preparing))), pool_(settings.threads)
{ }

JobFileWorkers::~JobFileWorkers()
{
    {
        const std::scoped_lock guard(shared_->mutex);
        shared_->closing = true;
        if (shared_->running) {
            shared_->running->stop.request_stop();
        }
    }
    // The work still queued finds `closing` and ends at once.
    pool_.join();
}

JobFileWorkers::Settings JobFileWorkers::defaultSettings()
{
    // One thread may digest a large file while the others read the chunks of running uploads.
    const auto cores = std::size_t(std::max(1U, std::thread::hardware_concurrency()));
    return Settings{std::clamp<std::size_t>(cores / 4, 2, 4), Settings{}.readAheadChunks};
}

JobFileWorkers::Preparing JobFileWorkers::openForReal()
{
    return [](const JobFile& file, std::stop_token stop, PreparationListener& listener) {
        return PreparedJobFile::open(file, std::move(stop), listener);
    };
}

std::shared_ptr<void> JobFileWorkers::acquire(const JobFile& file, Prepared prepared, Ahead ahead)
{
    auto ticket = std::make_shared<Ticket>(shared_, std::move(prepared), std::move(ahead));
    // The worker gets a path of its own: a QUrl shares its data through a count inside Qt.
    asio::post(pool_,
        [shared = shared_, weakTicket = std::weak_ptr<Ticket>(ticket), path = file.url.toLocalFile(),
            size = file.size] {
            std::shared_ptr<Run> run;
            if (std::shared_ptr<Ticket> waiting = weakTicket.lock()) {
                run = join(shared, waiting, path);
            }
            // The ticket is not held while the file is digested: its release must be able to stop it.
            if (run) {
                digest(shared, run, path, size);
            }
        });
    return ticket;
}

std::shared_ptr<JobFileWorkers::Run> JobFileWorkers::join(
    const std::shared_ptr<Shared>& shared, const std::shared_ptr<Ticket>& ticket, const QString& path)
{
    std::optional<FileIdentity> identity;
    try {
        identity = PreparedJobFile::identityOf(path);
    } catch (...) {
        // The preparation itself reports why the file cannot be had.
    }
    std::unique_lock guard(shared->mutex);
    if (shared->closing) {
        Prepared prepared = std::move(ticket->waiter.prepared);
        guard.unlock();
        prepared(nullptr, std::make_exception_ptr(CancellationError()));
        return nullptr;
    }
    if (identity && shared->latest && shared->latest->path() == path && shared->latest->identity() == *identity) {
        const PreparedJobFilePtr latest = shared->latest;
        Prepared prepared = std::move(ticket->waiter.prepared);
        guard.unlock();
        prepared(latest, nullptr);
        return nullptr;
    }
    const std::shared_ptr<Run>& current = shared->running;
    if (identity && current && !current->finished && !current->stop.stop_requested() && current->path == path
        && current->identity == identity) {
        current->waiters.emplace(ticket.get(), std::move(ticket->waiter));
        ticket->run = current;
        const Calls due = current->news();
        guard.unlock();
        callAll(due);
        return nullptr;
    }
    auto run = std::make_shared<Run>();
    run->path = path;
    run->identity = identity;
    run->waiters.emplace(ticket.get(), std::move(ticket->waiter));
    ticket->run = run;
    shared->running = run;
    return run;
}

void JobFileWorkers::digest(
    const std::shared_ptr<Shared>& shared, const std::shared_ptr<Run>& run, const QString& path, qint64 size)
{
    // This worker digests the file; the others go on reading chunks and serving further requests.
    PreparedJobFilePtr result;
    std::exception_ptr error;
    try {
        RunListener listener(shared, run);
        result = shared->preparing(
            JobFile{QUrl::fromLocalFile(path), size, std::nullopt}, run->stop.get_token(), listener);
    } catch (...) {
        error = std::current_exception();
    }
    std::map<Ticket*, Waiter> waiters;
    {
        const std::scoped_lock guard(shared->mutex);
        run->finished = true;
        waiters = std::move(run->waiters);
        if (result) {
            shared->latest = result;
        }
        if (shared->running == run) {
            shared->running.reset();
        }
    }
    for (auto& [ticket, waiter] : waiters) {
        waiter.prepared(result, error);
    }
}

TaskHandlePtr JobFileWorkers::prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd)
{
    auto gate = std::make_shared<CallbackGate>();
    auto handle = std::make_unique<PreparationHandle>(gate);
    handle->setTicket(
        acquire(file, [gate, onEnd = std::move(onEnd)](const PreparedJobFilePtr&, std::exception_ptr error) {
            gate->passLast([&] { onEnd(std::move(error)); });
        }));
    return handle;
}

void JobFileWorkers::post(std::function<void()> work)
{
    asio::post(pool_, std::move(work));
}

} // namespace quorvel
