#pragma once

#include "base/QuorvelError.h"
#include "transfer/PreparedJobFile.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// The threads of the engine's blocking job-file work, so that none of it runs on a network
// thread: preparing job files (PreparedJobFile::open) and reading their chunks during uploads.
// Every wait for it is one asynchronous operation that completes on the awaiting coroutine's
// executor (its strand) and ends at once, with CancellationError, when that operation is
// cancelled; the work begun for it then sees its stop_token requested.
//
// It keeps the last prepared file and gives it again while the file on disk keeps its path and
// identity (device, inode, size, both times) and its digest is trusted, remembers the trusted
// digests of the files it prepared (DigestCache), and a claim of a file that is being prepared
// joins that preparation: the uploads of one command to many machines, and an upload confirmed
// while the desktop still digests the chosen file, read and digest it once. A preparation goes on
// while at least one claim of it is held and stops once the last one is released.
//
//   auto files = std::make_shared<JobFilePool>();
//   auto read = [file](std::stop_token) { return file->read(0, 10); };
//   QByteArray bytes = co_await files->run(std::move(read), asio::use_awaitable);
//
// Make it before and destroy it after everything that uses it, never on one of its own threads,
// and before the io_contexts whose coroutines still wait for it.
class JobFilePool {
public:
    // Blocking: prepares one file, telling the listener how far it got; PreparedJobFile::open
    // with the pool's digest cache unless a test needs another.
    using Preparing = std::function<PreparedJobFilePtr(const JobFile&, std::stop_token, PreparationListener&)>;

    struct Settings {
        std::size_t threads = 2;
        // How many chunks an upload whose machine asks in order has read ahead of its requests;
        // 0 reads each chunk when it is asked for.
        int readAheadChunks = 32;
    };

    class Preparation;

    // One upload's (or one early preparation's) hold on a preparation. Move-only; releasing the
    // last claim of a preparation that has not ended stops it.
    class Claim {
    public:
        Claim() = default;
        explicit Claim(std::shared_ptr<Preparation> preparation);
        Claim(Claim&& other) noexcept = default;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim();

        [[nodiscard]] const std::shared_ptr<Preparation>& preparation() const { return preparation_; }

    private:
        void release();

        std::shared_ptr<Preparation> preparation_;
    };

    explicit JobFilePool(Settings settings = defaultSettings(), Preparing preparing = {});
    JobFilePool(const JobFilePool&) = delete;
    JobFilePool& operator=(const JobFilePool&) = delete;
    // Stops the preparations under way and waits for the work begun; later waits end with CancellationError.
    ~JobFilePool();

    // Stops the preparations under way, waits for the work begun and lets no more complete: the
    // owner calls it before the io_contexts it completes on go, while a coroutine that outlived its
    // owner may still hold the pool. Later waits end with CancellationError or never start.
    void close();

    [[nodiscard]] static Settings defaultSettings();
    [[nodiscard]] int readAheadChunks() const { return settings_.readAheadChunks; }

    // Runs `work(stop_token)` on a file thread and completes with (exception_ptr[, its result]) on
    // the executor of the completion handler; the work's exception arrives as the exception_ptr.
    // Name the work before a co_await of it: GCC 12 destroys a temporary argument there twice.
    template <typename Work, typename CompletionToken> auto run(Work work, CompletionToken&& token);

    // The file's preparation: the last one when the file is unchanged since, the one under way for
    // it, or a new one. Throws CancellationError once the pool is closing.
    asio::awaitable<Claim> claim(JobFile file);
    // The file's size once it is open; throws why it cannot be had.
    asio::awaitable<qint64> opened(const Claim& claim);
    // Once the rest of the digest should take no longer than `lead`, judged by its pace so far.
    asio::awaitable<void> nearlyDigested(const Claim& claim, std::chrono::steady_clock::duration lead);
    // The prepared file; throws why it cannot be had.
    asio::awaitable<PreparedJobFilePtr> prepared(const Claim& claim);
    // Gets a chosen file ready ahead of its upload; throws its error.
    asio::awaitable<void> prepare(JobFile file);

    // What one wait receives: completes the awaiting operation once, from any thread.
    template <typename Value> class Completion {
    public:
        Completion() = default;
        Completion(const Completion&) = delete;
        Completion& operator=(const Completion&) = delete;
        virtual ~Completion() = default;

        // Only the first completion (or the operation's cancellation) counts.
        virtual void complete(std::exception_ptr error, Value value) = 0;
        [[nodiscard]] std::stop_token stopToken() const { return stop_.get_token(); }

    protected:
        std::stop_source stop_;
    };

private:
    struct Shared;
    struct Reached {
        qint64 size = 0;
        PreparedJobFilePtr file;
    };
    enum class Stage { opened, soon, prepared };

    template <typename Handler, typename Value, typename Result> class Operation;

    // The one asynchronous shape of every wait: `begin` gets the completion and hands it to
    // whatever completes it.
    template <typename Result, typename CompletionToken, typename Begin>
    auto initiate(CompletionToken&& token, Begin begin);

    asio::awaitable<Reached> reach(const Claim& claim, Stage stage, std::chrono::steady_clock::duration lead = {});

    [[nodiscard]] bool closing() const;

    Settings settings_;
    std::shared_ptr<Shared> shared_;
    asio::thread_pool pool_;
};

// The value of a result, void as monostate; the signature a wait completes with.
template <typename Result> using PoolValue = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
template <typename Result>
using PoolSignature
    = std::conditional_t<std::is_void_v<Result>, void(std::exception_ptr), void(std::exception_ptr, Result)>;

// One wait as asio sees it: the handler, the executor it completes on (kept busy meanwhile) and
// the cancellation slot it answers.
template <typename Handler, typename Value, typename Result>
class JobFilePool::Operation final : public Completion<Value>,
                                     public std::enable_shared_from_this<Operation<Handler, Value, Result>> {
public:
    explicit Operation(Handler handler)
        : executor_(asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked)),
          slot_(asio::get_associated_cancellation_slot(handler)),
          handler_(std::move(handler))
    { }

    // On the awaiting executor, before anything can complete it.
    void listen()
    {
        if (slot_.is_connected()) {
            slot_.assign([weak = this->weak_from_this()](asio::cancellation_type) {
                if (const auto self = weak.lock()) {
                    self->finish(std::make_exception_ptr(CancellationError()), Value{}, true);
                }
            });
        }
    }

    void complete(std::exception_ptr error, Value value) override { finish(std::move(error), std::move(value), false); }

private:
    void finish(std::exception_ptr error, Value value, bool cancelled)
    {
        std::optional<Handler> handler;
        asio::any_io_executor target;
        {
            const std::scoped_lock guard(mutex_);
            if (!handler_) {
                return;
            }
            handler.emplace(std::move(*handler_));
            handler_.reset();
            target = std::move(executor_);
        }
        if (cancelled) {
            this->stop_.request_stop();
        }
        // Posted even from the executor itself: the slot is cleared outside its own handler.
        asio::post(target,
            [handler = std::move(*handler), slot = slot_, error = std::move(error),
                value = std::move(value)]() mutable {
                if (slot.is_connected()) {
                    slot.clear();
                }
                if constexpr (std::is_void_v<Result>) {
                    std::move(handler)(std::move(error));
                } else {
                    std::move(handler)(std::move(error), std::move(value));
                }
            });
    }

    std::mutex mutex_;
    // Guarded by mutex_; empty once completed.
    asio::any_io_executor executor_;
    asio::cancellation_slot slot_;
    std::optional<Handler> handler_;
};

template <typename Result, typename CompletionToken, typename Begin>
auto JobFilePool::initiate(CompletionToken&& token, Begin begin)
{
    return asio::async_initiate<CompletionToken, PoolSignature<Result>>(
        [this](auto handler, Begin begin) {
            using Handler = decltype(handler);
            auto operation = std::make_shared<Operation<Handler, PoolValue<Result>, Result>>(std::move(handler));
            operation->listen();
            if (closing()) {
                operation->complete(std::make_exception_ptr(CancellationError()), {});
                return;
            }
            begin(std::shared_ptr<Completion<PoolValue<Result>>>(operation));
        },
        token, std::move(begin));
}

template <typename Work, typename CompletionToken> auto JobFilePool::run(Work work, CompletionToken&& token)
{
    using Result = std::invoke_result_t<Work&, std::stop_token>;
    return initiate<Result>(std::forward<CompletionToken>(token),
        [this, work = std::move(work)](std::shared_ptr<Completion<PoolValue<Result>>> completion) mutable {
            asio::post(pool_, [completion = std::move(completion), work = std::move(work)]() mutable {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        work(completion->stopToken());
                        completion->complete(nullptr, {});
                    } else {
                        completion->complete(nullptr, work(completion->stopToken()));
                    }
                } catch (...) {
                    completion->complete(std::current_exception(), {});
                }
            });
        });
}

// Runs the blocking `work()` on a thread of `files` and returns its result on the awaiting
// executor; the pool stays alive until then, and a cancelled wait ends at once as run()'s does.
template <typename Work>
asio::awaitable<std::invoke_result_t<Work&>> runOnFilePool(std::shared_ptr<JobFilePool> files, Work work)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto onThread = [work = std::move(work)](std::stop_token) mutable { return work(); };
    std::invoke_result_t<Work&> result = co_await files->run(std::move(onThread), asio::use_awaitable);
    co_return result;
}

} // namespace quorvel
