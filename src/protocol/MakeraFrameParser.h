#pragma once

#include "protocol/MakeraPacket.h"
#include "protocol/MakeraPacketDecoder.h"

#include <QByteArray>

#include <optional>

namespace quorvel {

// Cuts packets off the front of a TCP byte stream, skipping and counting what is no frame.
class MakeraFrameParser {
public:
    // The owner appends every received chunk, then calls next() until it returns nothing.
    void append(QByteArrayView bytes);
    [[nodiscard]] std::optional<MakeraPacket> next();

    [[nodiscard]] const QByteArray& buffer() const { return buffer_; }
    [[nodiscard]] qint64 resynchronisedBytes() const { return resynchronisedBytes_; }
    [[nodiscard]] qint64 ignoredFrames() const { return ignoredFrames_; }

private:
    QByteArray buffer_;
    MakeraPacketDecoder decoder_;
    qint64 resynchronisedBytes_ = 0;
    qint64 ignoredFrames_ = 0;
};

} // namespace quorvel
