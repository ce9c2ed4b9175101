#pragma once

#include "protocol/CncPacket.h"
#include "protocol/CncPacketDecoder.h"
#include "protocol/CncPacketView.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace quorvel {

// Cuts packets off the front of a TCP byte stream, skipping and counting what is no frame.
// Holds at most one incomplete frame plus the bytes of the last append. Not thread-safe.
class CncFrameParser {
public:
    // The owner appends every received chunk, then calls next() or nextView() until it returns nothing.
    void append(QByteArrayView bytes);
    [[nodiscard]] std::optional<CncPacket> next();
    // The same packet without a copy of its payload, which stays valid until the next append() or
    // buffer() (both move the bytes).
    [[nodiscard]] std::optional<CncPacketView> nextView();

    // Exactly the bytes received and not yet consumed.
    [[nodiscard]] const QByteArray& buffer() const;
    [[nodiscard]] qint64 resynchronisedBytes() const { return resynchronisedBytes_; }
    [[nodiscard]] qint64 ignoredFrames() const { return ignoredFrames_; }

private:
    [[nodiscard]] QByteArrayView unconsumed() const;
    void consume(qsizetype count) { readOffset_ += count; }
    void drop(qsizetype count);
    // Consumed frames are skipped by an offset and removed in one go, not one memmove per frame.
    void compact() const;

    mutable QByteArray buffer_;
    mutable qsizetype readOffset_ = 0;
    CncPacketDecoder decoder_;
    qint64 resynchronisedBytes_ = 0;
    qint64 ignoredFrames_ = 0;
};

} // namespace quorvel
