#include "ArrivingFileDigest.h"

#include <QByteArrayView>

#include <algorithm>

namespace quorvel::sim {

namespace {

// How much the thread hashes before it looks whether it should stop.
constexpr qint64 hashingStep = qint64(1) << 20;
// How much arrives between two wakes of the thread; at most this much is left when the last chunk is in.
constexpr qint64 wakeStep = qint64(256) << 10;

} // namespace

ArrivingFileDigest::ArrivingFileDigest(const char* data, quint32 chunkCount, quint16 chunkSize)
    : data_(data),
      chunkSize_(chunkSize),
      hashableChunks_(chunkCount == 0 ? 0 : chunkCount - 1),
      wakeEvery_(std::max<quint32>(1, static_cast<quint32>(wakeStep / chunkSize))),
      arrived_(chunkCount, false),
      follower_([this](const std::stop_token& stop) { follow(stop); })
{ }

ArrivingFileDigest::~ArrivingFileDigest()
{
    stopFollowing();
}

void ArrivingFileDigest::arrived(quint32 chunk)
{
    arrived_[chunk - 1] = true;
    while (contiguous_ < arrived_.size() && arrived_[contiguous_]) {
        ++contiguous_;
    }
    const quint32 ready = std::min(contiguous_, hashableChunks_);
    const quint32 before = ready_.load(std::memory_order_relaxed);
    if (!following_ || ready == before) {
        return;
    }
    ready_.store(ready, std::memory_order_release);
    if (ready / wakeEvery_ != before / wakeEvery_) {
        // Taken once, so that the thread cannot miss the wake between its look at ready_ and its wait.
        {
            const std::scoped_lock lock(mutex_);
        }
        wake_.notify_one();
    }
}

void ArrivingFileDigest::startOver()
{
    stopFollowing();
    hash_.reset();
    hashedBytes_ = 0;
}

QByteArray ArrivingFileDigest::finish(qint64 fileSize)
{
    stopFollowing();
    hash_.addData(QByteArrayView(data_ + hashedBytes_, fileSize - hashedBytes_));
    hashedBytes_ = fileSize;
    return hash_.result().toHex();
}

void ArrivingFileDigest::stopFollowing()
{
    if (!following_) {
        return;
    }
    following_ = false;
    follower_.request_stop();
    follower_.join();
}

void ArrivingFileDigest::follow(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        const qint64 readyBytes = qint64(ready_.load(std::memory_order_acquire)) * chunkSize_;
        if (readyBytes == hashedBytes_) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop,
                [&] { return qint64(ready_.load(std::memory_order_acquire)) * chunkSize_ != hashedBytes_; });
            continue;
        }
        const qint64 length = std::min(readyBytes - hashedBytes_, hashingStep);
        hash_.addData(QByteArrayView(data_ + hashedBytes_, length));
        hashedBytes_ += length;
    }
}

} // namespace quorvel::sim
