#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quorvel::sim {

// The MD5 of a file whose chunks arrive in one buffer, in any order. A thread of its own hashes the
// chunks from the first on as soon as they are there, so that once the last has arrived only what
// that thread has not reached yet is left to hash. The thread never reads the last chunk, whose
// length is known only at the end, and is joined when the object goes away.
class ArrivingFileDigest {
public:
    // `data` holds chunkCount × chunkSize bytes and outlives the object.
    ArrivingFileDigest(const char* data, quint32 chunkCount, quint16 chunkSize);
    ArrivingFileDigest(const ArrivingFileDigest&) = delete;
    ArrivingFileDigest& operator=(const ArrivingFileDigest&) = delete;
    ~ArrivingFileDigest();

    // Whether chunk 1..chunkCount has arrived.
    [[nodiscard]] bool hasArrived(quint32 chunk) const { return arrived_[chunk - 1]; }
    // The chunk's bytes are in the buffer; the buffer's chunks other than the last must not change
    // once they have arrived, unless startOver() came first.
    void arrived(quint32 chunk);
    // Ends the hashing ahead, so that an arrived chunk may change: finish() then hashes the whole file.
    void startOver();
    // The hex MD5 of the buffer's first `fileSize` bytes, once every chunk has arrived.
    [[nodiscard]] QByteArray finish(qint64 fileSize);

private:
    void follow(const std::stop_token& stop);
    void stopFollowing();

    const char* data_;
    quint16 chunkSize_;
    // The chunks that the thread may hash: all but the last.
    quint32 hashableChunks_;
    // Wakes the thread after this many chunks, not after every one: a wake is a system call.
    quint32 wakeEvery_;
    std::vector<bool> arrived_;
    // Chunks from the first that have all arrived.
    quint32 contiguous_ = 0;
    bool following_ = true;
    // What the thread may hash; written by the connection after the bytes are in the buffer.
    std::atomic<quint32> ready_{0};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // The thread's own until it is joined.
    QCryptographicHash hash_{QCryptographicHash::Md5};
    qint64 hashedBytes_ = 0;
    // Last: starts once the members above exist, and is joined before they go.
    std::jthread follower_;
};

} // namespace quorvel::sim
