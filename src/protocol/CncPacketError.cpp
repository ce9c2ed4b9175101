/*
 * Pairs each protocol failure with the number that explains it and words it for display. Most
 * factories fill value_; checksum() passes zero there and stores its two sums separately, and
 * description() picks the number format by kind.
 */
#include "protocol/CncPacketError.h"

#include "protocol/CncPacket.h"

namespace quorvel {

namespace {

// Upper-cases the digits before the prefix is joined, so the x stays lower case. Short values are
// padded and longer ones kept whole: 0x86 with 4 digits gives "0x0086".
QString hex(qint64 value, int digits)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

CncPacketError CncPacketError::invalidHeader(quint16 header)
{
    return {Kind::invalidHeader, header};
}

CncPacketError CncPacketError::invalidFooter(quint16 footer)
{
    return {Kind::invalidFooter, footer};
}

CncPacketError CncPacketError::invalidLength(int length)
{
    return {Kind::invalidLength, length};
}

CncPacketError CncPacketError::oversized(int length)
{
    return {Kind::oversized, length};
}

CncPacketError CncPacketError::unknownType(quint8 type)
{
    return {Kind::unknownType, type};
}

// The decoder passes the sum it computed as `expected` and the one carried in the frame as
// `actual`.
CncPacketError CncPacketError::checksum(quint16 expected, quint16 actual)
{
    return {Kind::checksum, 0, expected, actual};
}

CncPacketError CncPacketError::truncated()
{
    return {Kind::truncated, 0};
}

QString CncPacketError::description() const
{
    switch (kind_) {
    case Kind::invalidHeader:
        return QStringLiteral("The machine sent a damaged frame (unexpected header %1).").arg(hex(value_, 4));
    case Kind::invalidFooter:
        return QStringLiteral("The machine sent a damaged frame (unexpected footer %1).").arg(hex(value_, 4));
    case Kind::invalidLength:
        return QStringLiteral("The machine sent a frame with an impossible length (%1).").arg(value_);
    case Kind::oversized:
        // The limit adds 3 because the reported length includes type and CRC, so both numbers use
        // the same measure: at most 8200.
        return QStringLiteral("A packet was too long to send (length %1, at most %2).")
            .arg(value_)
            .arg(CncPacket::maximumPayloadSize + 3);
    case Kind::unknownType:
        return QStringLiteral("The machine sent a packet of an unknown type (%1).").arg(hex(value_, 2));
    case Kind::checksum:
        return QStringLiteral("The machine sent a damaged frame (checksum mismatch).");
    case Kind::truncated:
        return QStringLiteral("The machine sent a packet that ends too soon.");
    }
    // Fallback for a kind_ that matches no case above.
    return QStringLiteral("The machine sent a damaged frame.");
}

} // namespace quorvel
