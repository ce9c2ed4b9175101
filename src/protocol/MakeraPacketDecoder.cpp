/*
 * Checks one frame from the front of a buffer field by field and copies its payload out, so the
 * packet outlives the buffer. decode() wraps tryDecode() and throws the error it returns.
 */
#include "protocol/MakeraPacketDecoder.h"

#include "protocol/ByteReaders.h"
#include "protocol/CRC16CCITT.h"

namespace quorvel {

namespace {

constexpr quint16 header = 0x8668;
constexpr quint16 footer = 0x55AA;
constexpr qsizetype emptyFrameSize = 9;

} // namespace

std::variant<MakeraPacket, MakeraPacketError> MakeraPacketDecoder::tryDecode(QByteArrayView frame) const
{
    if (frame.size() < emptyFrameSize) {
        return MakeraPacketError::truncated();
    }
    if (const quint16 found = readUInt16(frame, 0); found != header) {
        return MakeraPacketError::invalidHeader(found);
    }
    const quint16 length = readUInt16(frame, 2);
    // A length below 3 wraps around: 2 becomes 65535, so one comparison rejects lengths both too
    // short and too long.
    if (static_cast<quint16>(length - 3) > MakeraPacket::maximumPayloadSize) {
        return MakeraPacketError::invalidLength(length);
    }
    // Length counts itself, type and payload; header, checksum and footer add 6. Length 10 needs
    // 16 bytes and carries 7 of payload.
    if (frame.size() < length + 6) {
        return MakeraPacketError::truncated();
    }
    if (const quint16 found = readUInt16(frame, length + 4); found != footer) {
        return MakeraPacketError::invalidFooter(found);
    }
    // Covers the length field, type and payload, but not the header.
    const quint16 computed = CRC16CCITT::checksum(frame.sliced(2, length));
    if (const quint16 carried = readUInt16(frame, length + 2); computed != carried) {
        return MakeraPacketError::checksum(computed, carried);
    }
    // Looked up last, so unknownType means the frame is otherwise intact.
    const auto rawType = static_cast<quint8>(frame[4]);
    const std::optional<MakeraPacketType> type = makeraPacketTypeFromRaw(rawType);
    if (!type) {
        return MakeraPacketError::unknownType(rawType);
    }
    return MakeraPacket{*type, frame.sliced(5, length - 3).toByteArray()};
}

MakeraPacket MakeraPacketDecoder::decode(QByteArrayView frame) const
{
    auto result = tryDecode(frame);
    if (auto* error = std::get_if<MakeraPacketError>(&result)) {
        throw *error;
    }
    return std::get<MakeraPacket>(std::move(result));
}

} // namespace quorvel
