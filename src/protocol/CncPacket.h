#pragma once

#include "protocol/CncPacketType.h"

#include <QByteArray>

namespace quorvel {

// One packet of the machine's protocol: a type and 0 to 8197 payload bytes.
struct CncPacket {
    static constexpr int maximumPayloadSize = 8197;
    static constexpr int maximumFrameSize = maximumPayloadSize + 9;

    CncPacketType type;
    QByteArray payload;

    // The frame: 86 68, length, type, payload, CRC-16/XMODEM, 55 AA. Throws oversized.
    [[nodiscard]] QByteArray encoded() const;

    bool operator==(const CncPacket&) const = default;
};

} // namespace quorvel
