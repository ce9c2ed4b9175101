#include "transfer/ChunkReadAhead.h"

#include "transfer/CncUploadSession.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// Chunks first...last in order, or the error of their read.
struct Batch {
    std::vector<ChunkReadAhead::Chunk> chunks;
    std::exception_ptr error;
};

// The chunks first...last of `file`, read with one pread and framed, once the file is seen to be
// the one that was digested after the read.
Batch readChunks(const PreparedJobFile& file, qsizetype chunkSize, quint32 first, quint32 last)
{
    Batch batch;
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
            batch.chunks.push_back(ChunkReadAhead::Chunk{std::move(packet), std::move(frame)});
        }
    } catch (...) {
        batch.chunks.clear();
        batch.error = std::current_exception();
    }
    return batch;
}

using Channel = asio::experimental::channel<void(asio::error_code, Batch)>;

} // namespace

// The coroutine that reads ahead, handing each batch over once the last one was taken.
struct ChunkReadAhead::Reader {
    explicit Reader(const asio::any_io_executor& executor)
        : channel(executor), endWait(executor, asio::steady_timer::time_point::max())
    { }

    static asio::awaitable<void> run(std::shared_ptr<Reader> reader, std::shared_ptr<JobFilePool> files,
        PreparedJobFilePtr file, qsizetype chunkSize, quint32 first, quint32 last, quint32 batch)
    {
        for (quint32 number = first; number <= last; number += batch) {
            const quint32 upTo = std::min(number + batch - 1, last);
            // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
            auto readBatch = [file, chunkSize, number, upTo](
                                 std::stop_token) { return readChunks(*file, chunkSize, number, upTo); };
            Batch read = co_await files->run(std::move(readBatch), asio::use_awaitable);
            const bool failed = read.error != nullptr;
            if (failed) {
                // Whichever chunk it was read for, the file is no longer the one digested.
                reader->failure = read.error;
            }
            // Ends here once the upload no longer takes chunks: the channel is closed.
            co_await reader->channel.async_send(asio::error_code(), std::move(read), asio::use_awaitable);
            if (failed) {
                co_return;
            }
        }
    }

    Channel channel;
    // The first read ahead that failed.
    std::exception_ptr failure;
    asio::cancellation_signal cancel;
    bool ended = false;
    // Never expires: the reader's end cancels it.
    asio::steady_timer endWait;
};

ChunkReadAhead::ChunkReadAhead(
    std::shared_ptr<JobFilePool> files, PreparedJobFilePtr file, qsizetype chunkSize, asio::any_io_executor executor)
    : files_(std::move(files)),
      file_(std::move(file)),
      chunkSize_(chunkSize),
      chunkCount_(quint32((file_->size() + chunkSize - 1) / chunkSize)),
      batch_(quint32(std::max(0, files_->readAheadChunks() / 2))),
      executor_(std::move(executor))
{ }

ChunkReadAhead::~ChunkReadAhead()
{
    stopReading();
}

void ChunkReadAhead::readAheadFrom(quint32 first)
{
    stopReading();
    if (batch_ == 0 || first > chunkCount_) {
        return;
    }
    reader_ = std::make_shared<Reader>(executor_);
    expected_ = first;
    asio::co_spawn(executor_, Reader::run(reader_, files_, file_, chunkSize_, first, chunkCount_, batch_),
        asio::bind_cancellation_slot(reader_->cancel.slot(), [reader = reader_](const std::exception_ptr&) {
            reader->ended = true;
            reader->endWait.cancel();
        }));
}

void ChunkReadAhead::stopReading()
{
    std::erase_if(stopping_, [](const std::shared_ptr<Reader>& reader) { return reader->ended; });
    if (reader_) {
        // A read under way on the file pool is not waited for.
// Qt's keyword `emit` would swallow the signal's member of that name.
#pragma push_macro("emit")
#undef emit
        reader_->cancel.emit(asio::cancellation_type::terminal);
#pragma pop_macro("emit")
        reader_->channel.close();
        stopping_.push_back(std::move(reader_));
    }
    ready_.clear();
}

asio::awaitable<void> ChunkReadAhead::stop()
{
    stopReading();
    for (const std::shared_ptr<Reader>& reader : stopping_) {
        while (!reader->ended) {
            std::error_code woken;
            co_await reader->endWait.async_wait(asio::redirect_error(asio::use_awaitable, woken));
        }
    }
    stopping_.clear();
}

asio::awaitable<ChunkReadAhead::Chunk> ChunkReadAhead::take(quint32 number)
{
    if (!failure_ && reader_) {
        failure_ = reader_->failure;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    const bool inOrder = number == lastTaken_ + 1;
    lastTaken_ = number;
    if (!reader_ || number != expected_) {
        if (!inOrder || batch_ == 0) {
            stopReading();
            auto readOne = [file = file_, chunkSize = chunkSize_, number](
                               std::stop_token) { return readChunks(*file, chunkSize, number, number); };
            Batch read = co_await files_->run(std::move(readOne), asio::use_awaitable);
            if (read.error) {
                failure_ = read.error;
                std::rethrow_exception(failure_);
            }
            co_return std::move(read.chunks.front());
        }
        readAheadFrom(number);
    }
    Chunk chunk = co_await next();
    co_return chunk;
}

asio::awaitable<ChunkReadAhead::Chunk> ChunkReadAhead::next()
{
    if (ready_.empty()) {
        // The reader stays with its channel, whatever happens to this object meanwhile.
        const std::shared_ptr<Reader> reader = reader_;
        Batch read = co_await reader->channel.async_receive(asio::use_awaitable);
        if (read.error) {
            failure_ = read.error;
            std::rethrow_exception(failure_);
        }
        ready_.assign(std::make_move_iterator(read.chunks.begin()), std::make_move_iterator(read.chunks.end()));
    }
    Chunk chunk = std::move(ready_.front());
    ready_.pop_front();
    ++expected_;
    co_return chunk;
}

} // namespace quorvel
