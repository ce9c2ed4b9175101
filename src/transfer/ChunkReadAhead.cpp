#include "transfer/ChunkReadAhead.h"

#include "protocol/CncPacket.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <QtEndian>

#include <algorithm>
#include <vector>

#include <sys/uio.h>

namespace quorvel {

namespace {

// The packet's header and the chunk's number before its bytes; the packet's trailer after them.
constexpr qsizetype headerSize = CncPacket::headerSize + 4;
constexpr qsizetype overhead = headerSize + CncPacket::trailerSize;

// Chunks first...last in order, or the error of their read.
struct Batch {
    std::vector<ChunkReadAhead::Chunk> chunks;
    std::exception_ptr error;
};

// Frames a fileData packet around the chunk's `length` bytes, already in place after the header.
void frameChunk(char* bytes, quint32 number, qsizetype length)
{
    qToBigEndian(number, bytes + CncPacket::headerSize);
    CncPacket::frameAround(bytes, CncPacketType::fileData, length + 4);
}

// The chunks first...last of `file`, read into `frames` (one for each, large enough) with one
// preadv and framed, once the file is seen to be the one that was digested after the read.
Batch readChunks(
    const PreparedJobFile& file, qsizetype chunkSize, quint32 first, quint32 last, std::vector<QByteArray> frames)
{
    Batch batch;
    try {
        std::vector<iovec> pieces;
        pieces.reserve(frames.size());
        for (quint32 number = first; number <= last; ++number) {
            const qint64 offset = qint64(number - 1) * chunkSize;
            const auto length = qsizetype(std::min<qint64>(chunkSize, file.size() - offset));
            QByteArray& frame = frames[number - first];
            frame.resize(length + overhead);
            pieces.push_back(iovec{frame.data() + headerSize, std::size_t(length)});
        }
        file.read(qint64(first - 1) * chunkSize, pieces);
        file.checkUnchanged();
        batch.chunks.reserve(frames.size());
        for (quint32 number = first; number <= last; ++number) {
            QByteArray& frame = frames[number - first];
            frameChunk(frame.data(), number, frame.size() - overhead);
            batch.chunks.push_back(ChunkReadAhead::Chunk{number, std::move(frame)});
        }
    } catch (...) {
        batch.chunks.clear();
        batch.error = std::current_exception();
    }
    return batch;
}

using Channel = asio::experimental::channel<void(asio::error_code, Batch)>;

} // namespace

// Frames to read chunks into, shared by the readers; used on the upload's strand only.
struct ChunkReadAhead::Frames {
    explicit Frames(qsizetype frameSize, std::size_t keep) : frameSize(frameSize), keep(keep) { }

    std::vector<QByteArray> take(std::size_t count)
    {
        std::vector<QByteArray> frames;
        frames.reserve(count);
        while (frames.size() < count && !spare.empty()) {
            frames.push_back(std::move(spare.back()));
            spare.pop_back();
        }
        while (frames.size() < count) {
            frames.push_back(aligned());
        }
        return frames;
    }

    // A frame whose chunk bytes begin on a cache line: the kernel copies into them faster.
    [[nodiscard]] QByteArray aligned() const
    {
        constexpr qsizetype line = 64;
        QByteArray frame(frameSize + line, Qt::Uninitialized);
        const auto address = reinterpret_cast<quintptr>(frame.constData()) + quintptr(headerSize);
        // Taken off the front, which leaves the rest where it is.
        frame.remove(0, qsizetype((line - address % line) % line));
        return frame;
    }

    const qsizetype frameSize;
    const std::size_t keep;
    std::vector<QByteArray> spare;
};

// The coroutine that reads ahead, handing each batch over once the last one was taken.
struct ChunkReadAhead::Reader {
    explicit Reader(const asio::any_io_executor& executor)
        : channel(executor), endWait(executor, asio::steady_timer::time_point::max())
    { }

    static asio::awaitable<void> run(std::shared_ptr<Reader> reader, std::shared_ptr<JobFilePool> files,
        PreparedJobFilePtr file, std::shared_ptr<Frames> frames, qsizetype chunkSize, quint32 first, quint32 last,
        quint32 batch)
    {
        for (quint32 number = first; number <= last; number += batch) {
            const quint32 upTo = std::min(number + batch - 1, last);
            // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
            auto readBatch
                = [file, chunkSize, number, upTo, into = frames->take(upTo - number + 1)](
                      std::stop_token) mutable { return readChunks(*file, chunkSize, number, upTo, std::move(into)); };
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
      executor_(std::move(executor)),
      frames_(std::make_shared<Frames>(chunkSize + overhead, std::size_t(files_->readAheadChunks()) + 2))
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
    asio::co_spawn(executor_, Reader::run(reader_, files_, file_, frames_, chunkSize_, first, chunkCount_, batch_),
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

void ChunkReadAhead::recycle(QByteArray frame)
{
    // A frame still queued on the connection, or held for a repeat, is left to its holder.
    if (frame.isDetached() && frame.capacity() >= frames_->frameSize && frames_->spare.size() < frames_->keep) {
        frames_->spare.push_back(std::move(frame));
    }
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
            auto readOne
                = [file = file_, chunkSize = chunkSize_, number, into = frames_->take(1)](std::stop_token) mutable {
                      return readChunks(*file, chunkSize, number, number, std::move(into));
                  };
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
