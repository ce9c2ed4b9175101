#pragma once

#include "protocol/CncPacketType.h"

#include <QByteArray>

namespace quorvel {

// One packet of the machine's protocol: a type and 0 to 8197 payload bytes.
struct CncPacket {
    static constexpr int maximumPayloadSize = 8197;
    // 86 68, the length and the type before the payload; the CRC and 55 AA after it.
    static constexpr int headerSize = 5;
    static constexpr int trailerSize = 4;
    static constexpr int maximumFrameSize = headerSize + maximumPayloadSize + trailerSize;

    CncPacketType type;
    QByteArray payload;

    // The frame: 86 68, length, type, payload, CRC-16/XMODEM, 55 AA. Throws oversized.
    [[nodiscard]] QByteArray encoded() const;

    // Writes header and trailer around the `payloadSize` bytes already at frame + headerSize, so
    // that a payload read straight into its frame needs no copy. The size must be in range.
    static void frameAround(char* frame, CncPacketType type, qsizetype payloadSize);

    bool operator==(const CncPacket&) const = default;
};

} // namespace quorvel
