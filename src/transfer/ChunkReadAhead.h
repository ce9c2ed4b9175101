#pragma once

#include "protocol/CncPacket.h"
#include "transfer/JobFileWorkers.h"
#include "transfer/PreparedJobFile.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include <QByteArray>

#include <memory>

namespace quorvel {

// The chunks of one prepared job file for one upload, read with pread and framed on the file
// workers, never on the network thread. While the machine asks in order (chunk n + 1 after
// chunk n) up to readAheadChunks after it are read before it asks, half of them at a time, so it
// gets each one without waiting for a worker; any other request is read when it comes. Holds at
// most that many chunks. After every read the file is checked to be the one that was digested
// (PreparedJobFile::checkUnchanged); the first read that fails, even one ahead, fails every take
// from then on, so a change ends the upload at the next request.
// Lives on the upload's strand: make it, call it and destroy it there.
class ChunkReadAhead {
public:
    using Strand = asio::strand<asio::io_context::executor_type>;

    // One answer to a chunk request: the packet (for a repeat) and its frame.
    struct Chunk {
        CncPacket packet;
        QByteArray frame;
    };

    ChunkReadAhead(
        std::shared_ptr<JobFileWorkers> workers, PreparedJobFilePtr file, qsizetype chunkSize, Strand strand);
    ChunkReadAhead(const ChunkReadAhead&) = delete;
    ChunkReadAhead& operator=(const ChunkReadAhead&) = delete;
    ~ChunkReadAhead();

    // Starts reading from chunk `first` before anyone asks.
    void readAheadFrom(quint32 first);
    // The answer to a request for chunk `number` (1...chunk count). Throws the first failed
    // read's error (FileSystemError naming the file, PreparedJobFile::changedText when it changed)
    // or CancellationError when the upload is cancelled meanwhile.
    asio::awaitable<Chunk> take(quint32 number);

private:
    struct Inbox;
    struct Link;

    // Has the worker read chunks first...last unless all were asked for.
    void request(quint32 first, quint32 last);
    void topUp(quint32 number);
    asio::awaitable<Chunk> await(quint32 key);

    const std::shared_ptr<JobFileWorkers> workers_;
    const PreparedJobFilePtr file_;
    const qsizetype chunkSize_;
    const quint32 chunkCount_;
    const int window_;
    std::shared_ptr<Inbox> inbox_;
    std::shared_ptr<Link> link_;
    quint32 lastTaken_ = 0;
    // The last chunk asked for by reading ahead.
    quint32 aheadUpTo_ = 0;
};

} // namespace quorvel
