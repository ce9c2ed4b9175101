/*
 * Serialises a packet into one exactly sized buffer, writing each field at an offset derived from
 * the length.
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
    // Counts the type byte and the two CRC bytes besides the payload.
    const qsizetype length = payload.size() + 3;
    if (length > maximumPayloadSize + 3) {
        // Clamped so that a payload beyond int range still reports a length that is too long.
        throw CncPacketError::oversized(static_cast<int>(std::min<qsizetype>(length, INT_MAX)));
    }
    QByteArray frame(length + 6, Qt::Uninitialized);
    char* bytes = frame.data();
    bytes[0] = static_cast<char>(0x86);
    bytes[1] = static_cast<char>(0x68);
    qToBigEndian(static_cast<quint16>(length), bytes + 2);
    bytes[4] = static_cast<char>(type);
    if (!payload.isEmpty()) {
        std::memcpy(bytes + 5, payload.constData(), payload.size());
    }
    // The CRC covers length field, type and payload, which is again `length` bytes. An empty
    // payload gives length 3: CRC over bytes 2 to 4, stored at 5, footer at 7.
    qToBigEndian(CRC16CCITT::checksum(QByteArrayView(bytes + 2, length)), bytes + length + 2);
    bytes[length + 4] = static_cast<char>(0x55);
    bytes[length + 5] = static_cast<char>(0xAA);
    return frame;
}

} // namespace quorvel
