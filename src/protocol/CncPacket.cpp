/*
 * Builds the byte frame of one packet. encoded() checks the size, allocates the whole frame at
 * once and copies the payload into place, then frameAround() writes the header and trailer around
 * it.
 */
#include "protocol/CncPacket.h"

#include "protocol/CRC16CCITT.h"
#include "protocol/CncPacketError.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quorvel {

QByteArray CncPacket::encoded() const
{
    const qsizetype length = payload.size() + 3;
    if (length > maximumPayloadSize + 3) {
        // Clamped so that a payload beyond int range still reports a length that is too long.
        throw CncPacketError::oversized(static_cast<int>(std::min<qsizetype>(length, INT_MAX)));
    }
    QByteArray frame(headerSize + payload.size() + trailerSize, Qt::Uninitialized);
    if (!payload.isEmpty()) {
        std::memcpy(frame.data() + headerSize, payload.constData(), payload.size());
    }
    frameAround(frame.data(), type, payload.size());
    return frame;
}

void CncPacket::frameAround(char* frame, CncPacketType type, qsizetype payloadSize)
{
    // Counts the type byte, the payload and the two CRC bytes: 10 payload bytes give 13, in a
    // frame of 19.
    const qsizetype length = payloadSize + 3;
    frame[0] = static_cast<char>(0x86);
    frame[1] = static_cast<char>(0x68);
    qToBigEndian(static_cast<quint16>(length), frame + 2);
    frame[4] = static_cast<char>(type);
    // Covers the length field, type and payload, so these must be written first.
    qToBigEndian(CRC16CCITT::checksum(QByteArrayView(frame + 2, length)), frame + length + 2);
    frame[length + 4] = static_cast<char>(0x55);
    frame[length + 5] = static_cast<char>(0xAA);
}

} // namespace quorvel
