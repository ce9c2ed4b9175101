#include "transfer/JobFilePool.h"

#include "transfer/DigestCache.h"

#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <thread>
#include <vector>

namespace quorvel {

using Clock = std::chrono::steady_clock;

// One file's preparation: how far it got and the waits for its stages.
class JobFilePool::Preparation {
public:
    struct Waiter {
        Stage stage;
        Clock::duration lead;
        std::shared_ptr<Completion<Reached>> completion;
    };

    Preparation(QString path, std::optional<FileIdentity> identity) : path(std::move(path)), identity(identity) { }

    // mutex held. A failed preparation has reached every stage: each wait gets its error.
    [[nodiscard]] bool reached(Stage stage, Clock::duration lead) const
    {
        if (error || file) {
            return true;
        }
        switch (stage) {
        case Stage::opened:
            return size.has_value();
        case Stage::soon: {
            if (!size) {
                return false;
            }
            // The pace so far, for the bytes still to digest.
            const Clock::duration elapsed = Clock::now() - openedAt;
            return digested >= *size || (digested > 0 && elapsed * double(*size - digested) / double(digested) <= lead);
        }
        case Stage::prepared:
            return false;
        }
        return false;
    }

    // mutex held: the waits that are due now, taken from the list.
    [[nodiscard]] std::vector<Waiter> due()
    {
        std::vector<Waiter> ready;
        std::erase_if(waiters, [&](Waiter& waiter) {
            if (!reached(waiter.stage, waiter.lead)) {
                return false;
            }
            ready.push_back(std::move(waiter));
            return true;
        });
        return ready;
    }

    // Outside mutex: a completion may release the last claim.
    void tell(const std::vector<Waiter>& ready, const std::exception_ptr& failure, const Reached& reachedSoFar) const
    {
        for (const Waiter& waiter : ready) {
            waiter.completion->complete(failure, reachedSoFar);
        }
    }

    // Updates the state under the lock, then completes the waits that are due.
    template <typename Update> void advance(Update update)
    {
        std::vector<Waiter> ready;
        std::exception_ptr failure;
        Reached reachedSoFar;
        {
            const std::scoped_lock guard(mutex);
            update();
            ready = due();
            failure = error;
            reachedSoFar = Reached{size.value_or(0), file};
        }
        tell(ready, failure, reachedSoFar);
    }

    const QString path;
    const std::optional<FileIdentity> identity;
    std::stop_source stop;

    std::mutex mutex;
    // Guarded by mutex.
    int claims = 0;
    bool finished = false;
    std::optional<qint64> size;
    qint64 digested = 0;
    Clock::time_point openedAt;
    PreparedJobFilePtr file;
    std::exception_ptr error;
    std::vector<Waiter> waiters;
};

struct JobFilePool::Shared {
    explicit Shared(Preparing given)
        : preparing(given ? std::move(given)
                          : [this](const JobFile& file, std::stop_token stop, PreparationListener& listener) {
                                return PreparedJobFile::open(file, std::move(stop), listener, &digests);
                            })
    { }

    DigestCache digests;
    const Preparing preparing;
    std::mutex mutex;
    // Guarded by mutex.
    bool closing = false;
    std::shared_ptr<Preparation> latest;
    std::shared_ptr<Preparation> running;
};

namespace {

// Passes what a preparation reports on to the waits for its stages.
template <typename Preparation> class StageListener final : public PreparationListener {
public:
    explicit StageListener(Preparation& preparation) : preparation_(preparation) { }

    void opened(qint64 size) override
    {
        preparation_.advance([&] {
            preparation_.size = size;
            preparation_.openedAt = Clock::now();
        });
    }

    void digested(qint64 bytes) override
    {
        preparation_.advance([&] { preparation_.digested = bytes; });
    }

private:
    Preparation& preparation_;
};

} // namespace

JobFilePool::Claim::Claim(std::shared_ptr<Preparation> preparation) : preparation_(std::move(preparation))
{
    const std::scoped_lock guard(preparation_->mutex);
    ++preparation_->claims;
}

JobFilePool::Claim& JobFilePool::Claim::operator=(Claim&& other) noexcept
{
    if (this != &other) {
        release();
        preparation_ = std::move(other.preparation_);
    }
    return *this;
}

JobFilePool::Claim::~Claim()
{
    release();
}

void JobFilePool::Claim::release()
{
    if (!preparation_) {
        return;
    }
    {
        const std::scoped_lock guard(preparation_->mutex);
        if (--preparation_->claims == 0 && !preparation_->finished) {
            preparation_->stop.request_stop();
        }
    }
    preparation_.reset();
}

JobFilePool::JobFilePool(Settings settings, Preparing preparing)
    : settings_(settings), shared_(std::make_shared<Shared>(std::move(preparing))), pool_(settings.threads)
{ }

JobFilePool::~JobFilePool()
{
    close();
}

void JobFilePool::close()
{
    {
        const std::scoped_lock guard(shared_->mutex);
        shared_->closing = true;
        if (shared_->running) {
            shared_->running->stop.request_stop();
        }
    }
    pool_.join();
}

JobFilePool::Settings JobFilePool::defaultSettings()
{
    // One thread may digest a large file while the others read the chunks of running uploads.
    const auto cores = std::size_t(std::max(1U, std::thread::hardware_concurrency()));
    return Settings{std::clamp<std::size_t>(cores / 4, 2, 4), Settings{}.readAheadChunks};
}

bool JobFilePool::closing() const
{
    const std::scoped_lock guard(shared_->mutex);
    return shared_->closing;
}

asio::awaitable<JobFilePool::Claim> JobFilePool::claim(JobFile file)
{
    // The file thread gets a path of its own: a QUrl shares its data through a count inside Qt.
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto join = [this, path = file.url.toLocalFile(), size = file.size](std::stop_token) {
        std::optional<FileIdentity> identity;
        try {
            identity = PreparedJobFile::identityOf(path);
        } catch (...) {
            // The preparation itself reports why the file cannot be had.
        }
        const std::shared_ptr<Shared>& shared = shared_;
        const std::scoped_lock guard(shared->mutex);
        if (shared->closing) {
            throw CancellationError();
        }
        for (const std::shared_ptr<Preparation>& known : {shared->latest, shared->running}) {
            if (!identity || !known || known->path != path || known->identity != identity) {
                continue;
            }
            bool joinable = false;
            {
                const std::scoped_lock knownGuard(known->mutex);
                // A prepared file is taken again only where its digest would be.
                joinable = known->file ? known->file->digestTrusted() && known->file->identity() == *identity
                                       : !known->finished && !known->stop.stop_requested();
            }
            if (joinable) {
                return Claim(known);
            }
        }
        auto preparation = std::make_shared<Preparation>(path, identity);
        shared->running = preparation;
        Claim claim(preparation);
        // Digested on a thread of its own, so that its claims can wait for it, and stop it.
        asio::post(pool_, [shared, preparation, size] {
            const JobFile file{QUrl::fromLocalFile(preparation->path), size, std::nullopt};
            StageListener<Preparation> listener(*preparation);
            PreparedJobFilePtr result;
            std::exception_ptr error;
            try {
                result = shared->preparing(file, preparation->stop.get_token(), listener);
            } catch (...) {
                error = std::current_exception();
            }
            if (!result && !error) {
                error = std::make_exception_ptr(CancellationError());
            }
            {
                const std::scoped_lock sharedGuard(shared->mutex);
                if (result) {
                    shared->latest = preparation;
                }
                if (shared->running == preparation) {
                    shared->running.reset();
                }
            }
            preparation->advance([&] {
                preparation->finished = true;
                preparation->file = result;
                preparation->error = error;
            });
        });
        return claim;
    };
    co_return co_await run(std::move(join), asio::use_awaitable);
}

asio::awaitable<JobFilePool::Reached> JobFilePool::reach(const Claim& claim, Stage stage, Clock::duration lead)
{
    auto wait = [preparation = claim.preparation(), stage, lead](std::shared_ptr<Completion<Reached>> completion) {
        preparation->advance([&] {
            preparation->waiters.push_back(Preparation::Waiter{stage, lead, std::move(completion)});
        });
    };
    co_return co_await initiate<Reached>(asio::use_awaitable, std::move(wait));
}

asio::awaitable<qint64> JobFilePool::opened(const Claim& claim)
{
    const Reached reached = co_await reach(claim, Stage::opened);
    co_return reached.size;
}

asio::awaitable<void> JobFilePool::nearlyDigested(const Claim& claim, Clock::duration lead)
{
    (void)co_await reach(claim, Stage::soon, lead);
}

asio::awaitable<PreparedJobFilePtr> JobFilePool::prepared(const Claim& claim)
{
    const Reached reached = co_await reach(claim, Stage::prepared);
    co_return reached.file;
}

asio::awaitable<void> JobFilePool::prepare(JobFile file)
{
    const Claim held = co_await claim(std::move(file));
    (void)co_await prepared(held);
}

} // namespace quorvel
