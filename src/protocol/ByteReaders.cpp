/*
 * Reads big-endian integers at any offset, aligned or not, through one bounds-checked template.
 */
#include "protocol/ByteReaders.h"

#include "protocol/CncPacketError.h"

#include <QtEndian>

namespace quorvel {

namespace {

template <typename Number> Number readBigEndian(QByteArrayView bytes, qsizetype at)
{
    constexpr qsizetype width = sizeof(Number);
    // Subtracting avoids overflow in at + width; with 5 bytes, reading 4 at offset 2 throws.
    if (at < 0 || bytes.size() - at < width) {
        throw CncPacketError::truncated();
    }
    return qFromBigEndian<Number>(bytes.data() + at);
}

} // namespace

quint16 readUInt16(QByteArrayView bytes, qsizetype at)
{
    return readBigEndian<quint16>(bytes, at);
}

quint32 readUInt32(QByteArrayView bytes, qsizetype at)
{
    return readBigEndian<quint32>(bytes, at);
}

} // namespace quorvel
