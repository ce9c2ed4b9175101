#include "ArrivingFileDigest.h"

#include <algorithm>
#include <array>

namespace quorvel::sim {

namespace {

// Arrived chunks are read back in pieces of this size: few reads, little memory.
constexpr qint64 readBackStep = qint64(256) << 10;

} // namespace

ArrivingFileDigest::ArrivingFileDigest(const ArrivingFile& file, quint32 chunkCount, quint16 chunkSize)
    : file_(file), chunkCount_(chunkCount), chunkSize_(chunkSize), arrived_(chunkCount, false)
{ }

qint64 ArrivingFileDigest::chunkLength(quint32 chunk) const
{
    return chunk == chunkCount_ ? lastLength_ : chunkSize_;
}

void ArrivingFileDigest::arrived(quint32 chunk, QByteArrayView bytes)
{
    arrived_[chunk - 1] = true;
    if (chunk == chunkCount_) {
        lastLength_ = bytes.size();
    }
    if (!hashingAhead_ || chunk != hashedChunks_ + 1) {
        return;
    }
    hash_.addData(bytes);
    ++hashedChunks_;
    const quint32 runBegin = hashedChunks_;
    while (hashedChunks_ < chunkCount_ && arrived_[hashedChunks_]) {
        ++hashedChunks_;
    }
    if (hashedChunks_ > runBegin) {
        const qint64 offset = qint64(runBegin) * chunkSize_;
        hashFromFile(offset, qint64(hashedChunks_ - 1) * chunkSize_ + chunkLength(hashedChunks_));
    }
}

void ArrivingFileDigest::startOver()
{
    hashingAhead_ = false;
}

QByteArray ArrivingFileDigest::finish(qint64 fileSize)
{
    if (!hashingAhead_ || hashedChunks_ != chunkCount_) {
        hash_.reset();
        hashFromFile(0, fileSize);
    }
    return hash_.result().toHex();
}

void ArrivingFileDigest::hashFromFile(qint64 offset, qint64 end)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::min(readBackStep, end - offset)));
    while (offset < end) {
        const qint64 length = std::min(readBackStep, end - offset);
        if (!file_.read(offset, buffer.data(), length)) {
            throw StorageError("the file ended early");
        }
        hash_.addData(QByteArrayView(buffer.data(), length));
        offset += length;
    }
}

} // namespace quorvel::sim
