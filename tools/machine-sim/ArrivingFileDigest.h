#pragma once

#include "ArrivingFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QtGlobal>

#include <vector>

namespace quorvel::sim {

// The MD5 of a file whose chunks arrive in any order and are written to an ArrivingFile. Chunks
// are hashed from the first on as they come: the one that continues the hashed run from its own
// bytes, the arrived ones behind it read back from the file. So the hash is done when the last
// chunk is in, unless a chunk changed after it was hashed: finish() then reads the whole file again.
class ArrivingFileDigest {
public:
    // `file` outlives the object.
    ArrivingFileDigest(const ArrivingFile& file, quint32 chunkCount, quint16 chunkSize);

    // Whether chunk 1..chunkCount has arrived.
    [[nodiscard]] bool hasArrived(quint32 chunk) const { return arrived_[chunk - 1]; }
    [[nodiscard]] bool hasHashed(quint32 chunk) const { return chunk <= hashedChunks_; }
    // The length of an arrived chunk: the chunk size, or what the last one brought.
    [[nodiscard]] qint64 chunkLength(quint32 chunk) const;
    // The chunk's bytes are in the file at its place; the last chunk's length is the file's end.
    void arrived(quint32 chunk, QByteArrayView bytes);
    // A hashed chunk is about to change: finish() then hashes the whole file again.
    void startOver();
    // The hex MD5 of the file's first `fileSize` bytes, once every chunk has arrived.
    [[nodiscard]] QByteArray finish(qint64 fileSize);

private:
    // Hashes the file's bytes from `offset` to `end`.
    void hashFromFile(qint64 offset, qint64 end);

    const ArrivingFile& file_;
    quint32 chunkCount_;
    quint16 chunkSize_;
    qint64 lastLength_ = 0;
    std::vector<bool> arrived_;
    // Chunks from the first that are in the hash.
    quint32 hashedChunks_ = 0;
    bool hashingAhead_ = true;
    QCryptographicHash hash_{QCryptographicHash::Md5};
};

} // namespace quorvel::sim
