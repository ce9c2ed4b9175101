#include "transfer/ChunkReadAhead.h"

#include "base/QuorvelError.h"
#include "transfer/CncUploadSession.h"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

struct Result {
    std::optional<ChunkReadAhead::Chunk> chunk;
    std::exception_ptr error;
};

// What one worker job delivers, by key.
using Results = std::vector<std::pair<quint32, Result>>;

// The chunks first...last of `file`, read with one pread and framed, once the file is seen to be
// the one that was digested after the read.
Results readChunks(const PreparedJobFile& file, qsizetype chunkSize, quint32 first, quint32 last)
{
    Results results;
    try {
        const qint64 offset = qint64(first - 1) * chunkSize;
        const auto length = qsizetype(std::min<qint64>(qint64(last - first + 1) * chunkSize, file.size() - offset));
        const QByteArray bytes = file.read(offset, length);
        file.checkUnchanged();
        for (quint32 number = first; number <= last; ++number) {
            const qsizetype start = qsizetype(number - first) * chunkSize;
            CncPacket packet = CncUploadSession::chunkPacket(
                number, QByteArrayView(bytes).sliced(start, std::min(chunkSize, bytes.size() - start)));
            QByteArray frame = packet.encoded();
            results.emplace_back(number, Result{ChunkReadAhead::Chunk{std::move(packet), std::move(frame)}, nullptr});
        }
    } catch (...) {
        results.clear();
        for (quint32 number = first; number <= last; ++number) {
            results.emplace_back(number, Result{std::nullopt, std::current_exception()});
        }
    }
    return results;
}

} // namespace

// The strand's side: what the workers delivered and the one wait for it.
struct ChunkReadAhead::Inbox {
    explicit Inbox(const Strand& strand) : waker(strand, asio::steady_timer::time_point::max()) { }

    void arrive(Results results)
    {
        for (auto& [key, result] : results) {
            if (result.error && !failure) {
                // Whichever chunk it was read for, the file is no longer the one digested.
                failure = result.error;
                if (awaited) {
                    waker.cancel();
                }
            }
            const auto slot = pending.find(key);
            if (slot == pending.end()) {
                continue; // no longer wanted
            }
            slot->second = std::move(result);
            if (awaited == key) {
                waker.cancel();
            }
        }
    }

    // Requested chunks; a value once the worker is done.
    std::map<quint32, std::optional<Result>> pending;
    // The first read that failed, ahead or asked for: every later take throws it.
    std::exception_ptr failure;
    std::optional<quint32> awaited;
    // Never fires by itself: an arrival cancels the wait, and so does the upload's cancellation.
    asio::steady_timer waker;
};

// The workers' way back to the strand, cut when the read-ahead goes away (the upload ended, or
// its frame went with the io_context): from then on a worker touches nothing of the network side.
struct ChunkReadAhead::Link {
    void deliver(Results results)
    {
        const std::scoped_lock guard(mutex);
        if (!strand) {
            return;
        }
        asio::post(*strand, [inbox = inbox, results = std::move(results)]() mutable {
            if (const std::shared_ptr<Inbox> target = inbox.lock()) {
                target->arrive(std::move(results));
            }
        });
    }

    void cut()
    {
        const std::scoped_lock guard(mutex);
        strand.reset();
    }

    std::mutex mutex;
    // Guarded by mutex.
    std::optional<Strand> strand;
    std::weak_ptr<Inbox> inbox;
};

ChunkReadAhead::ChunkReadAhead(
    std::shared_ptr<JobFileWorkers> workers, PreparedJobFilePtr file, qsizetype chunkSize, Strand strand)
    : workers_(std::move(workers)),
      file_(std::move(file)),
      chunkSize_(chunkSize),
      chunkCount_(quint32((file_->size() + chunkSize - 1) / chunkSize)),
      window_(workers_->readAheadChunks()),
      inbox_(std::make_shared<Inbox>(strand)),
      link_(std::make_shared<Link>())
{
    link_->strand = std::move(strand);
    link_->inbox = inbox_;
}

ChunkReadAhead::~ChunkReadAhead()
{
    link_->cut();
}

void ChunkReadAhead::readAheadFrom(quint32 first)
{
    aheadUpTo_ = first - 1;
    topUp(first);
}

void ChunkReadAhead::topUp(quint32 number)
{
    // Between window - batch and window chunks ahead, read a batch at a time: one worker job and
    // one wake-up of the strand per batch.
    const quint32 batch = std::max(1U, quint32(window_) / 2);
    while (aheadUpTo_ < chunkCount_ && aheadUpTo_ + batch < number + quint32(window_)) {
        request(aheadUpTo_ + 1, std::min(aheadUpTo_ + batch, chunkCount_));
        aheadUpTo_ = std::min(aheadUpTo_ + batch, chunkCount_);
    }
}

void ChunkReadAhead::request(quint32 first, quint32 last)
{
    bool wanted = false;
    for (quint32 key = first; key <= last; ++key) {
        wanted = inbox_->pending.try_emplace(key).second || wanted;
    }
    if (!wanted) {
        return; // asked already
    }
    workers_->post([link = link_, file = file_, first, last, chunkSize = chunkSize_] {
        link->deliver(readChunks(*file, chunkSize, first, last));
    });
}

asio::awaitable<ChunkReadAhead::Chunk> ChunkReadAhead::take(quint32 number)
{
    const bool inOrder = number == lastTaken_ + 1;
    lastTaken_ = number;
    // Whatever lies outside the window is dropped; a late arrival for it is ignored.
    std::erase_if(inbox_->pending,
        [&](const auto& slot) { return slot.first < number || slot.first > number + quint32(window_); });
    request(number, number);
    if (!inOrder) {
        // Reading ahead starts again once the machine keeps to an order from here.
        aheadUpTo_ = number;
    } else {
        topUp(number);
    }
    Chunk chunk = co_await await(number);
    co_return chunk;
}

asio::awaitable<ChunkReadAhead::Chunk> ChunkReadAhead::await(quint32 key)
{
    for (;;) {
        if (inbox_->failure) {
            std::rethrow_exception(inbox_->failure);
        }
        std::optional<Result>& slot = inbox_->pending.at(key);
        if (slot) {
            Result result = std::move(*slot);
            inbox_->pending.erase(key);
            if (result.error) {
                std::rethrow_exception(result.error);
            }
            co_return std::move(*result.chunk);
        }
        inbox_->awaited = key;
        inbox_->waker.expires_at(asio::steady_timer::time_point::max());
        std::error_code woken;
        co_await inbox_->waker.async_wait(asio::redirect_error(asio::use_awaitable, woken));
        inbox_->awaited.reset();
        const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
        if (cancellation.cancelled() != asio::cancellation_type::none) {
            throw CancellationError();
        }
    }
}

} // namespace quorvel
