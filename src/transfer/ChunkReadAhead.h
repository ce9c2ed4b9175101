#pragma once

#include "transfer/JobFilePool.h"
#include "transfer/PreparedJobFile.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <QByteArray>

#include <deque>
#include <exception>
#include <memory>
#include <vector>

namespace quorvel {

// The chunks of one prepared job file for one upload, read with pread and framed on the file
// pool, never on the network thread. While the machine asks in order (chunk n + 1 after chunk n)
// a reader runs ahead of its requests, half of readAheadChunks at a time, so that it gets each one
// without waiting for a file thread; any other request is read when it comes, and reading ahead
// starts again once the machine keeps to an order from there. Holds at most readAheadChunks
// chunks. Each chunk is read straight into its frame (one copy from the page cache, a batch in
// one preadv), and frames handed back with recycle() are read into again, so that an upload in
// order allocates nothing per chunk. After every read the file is checked to be the one that was
// digested (PreparedJobFile::checkUnchanged); the first read that fails fails every take from
// then on, so a change ends the upload at the next request.
// Lives on the upload's strand: make it, call it and destroy it there.
class ChunkReadAhead {
public:
    // One answer to a chunk request: the chunk's number and its frame (a fileData packet).
    struct Chunk {
        quint32 number = 0;
        QByteArray frame;
    };

    ChunkReadAhead(std::shared_ptr<JobFilePool> files, PreparedJobFilePtr file, qsizetype chunkSize,
        asio::any_io_executor executor);
    ChunkReadAhead(const ChunkReadAhead&) = delete;
    ChunkReadAhead& operator=(const ChunkReadAhead&) = delete;
    ~ChunkReadAhead();

    // Starts reading from chunk `first` before anyone asks.
    void readAheadFrom(quint32 first);
    // The answer to a request for chunk `number` (1...chunk count). Throws the first failed
    // read's error (FileSystemError naming the file, PreparedJobFile::changedText when it
    // changed), or CancellationError or operation_aborted when the upload is cancelled meanwhile.
    asio::awaitable<Chunk> take(quint32 number);
    // Stops reading ahead and waits until no reader holds the file pool any more: the upload ends
    // only after that, so that nothing of it outlives it. Call it once the last chunk was taken.
    asio::awaitable<void> stop();
    // A frame taken before that nothing else holds any more: a later chunk is read into it.
    void recycle(QByteArray frame);

private:
    struct Reader;
    struct Frames;

    asio::awaitable<Chunk> next();
    void stopReading();

    const std::shared_ptr<JobFilePool> files_;
    const PreparedJobFilePtr file_;
    const qsizetype chunkSize_;
    const quint32 chunkCount_;
    const quint32 batch_;
    const asio::any_io_executor executor_;
    const std::shared_ptr<Frames> frames_;
    std::shared_ptr<Reader> reader_;
    // Readers told to stop that may not have ended yet.
    std::vector<std::shared_ptr<Reader>> stopping_;
    // Read ahead and not taken yet: chunks expected_... in order.
    std::deque<Chunk> ready_;
    quint32 expected_ = 0;
    quint32 lastTaken_ = 0;
    std::exception_ptr failure_;
};

} // namespace quorvel
