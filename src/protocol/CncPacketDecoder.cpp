/*
 * Validates a frame in one place, tryDecodeView(), and layers the copying and the throwing
 * variants on top of it. Size checks come before the reads that depend on them, and the cheap
 * footer test comes before the checksum over the whole body.
 */
#include "protocol/CncPacketDecoder.h"

#include "protocol/ByteReaders.h"
#include "protocol/CRC16CCITT.h"

namespace quorvel {

namespace {

constexpr quint16 header = 0x8668;
constexpr quint16 footer = 0x55AA;
// Header, length, CRC and footer take two bytes each, the type one.
constexpr qsizetype emptyFrameSize = 9;

} // namespace

std::variant<CncPacketView, CncPacketError> CncPacketDecoder::tryDecodeView(QByteArrayView frame) const
{
    if (frame.size() < emptyFrameSize) {
        return CncPacketError::truncated();
    }
    if (const quint16 found = readUInt16(frame, 0); found != header) {
        return CncPacketError::invalidHeader(found);
    }
    const quint16 length = readUInt16(frame, 2);
    // One unsigned comparison covers both ends of the range: length 2 wraps to 65535 and fails
    // like 8201, which gives 8198.
    if (static_cast<quint16>(length - 3) > CncPacket::maximumPayloadSize) {
        return CncPacketError::invalidLength(length);
    }
    if (frame.size() < length + 6) {
        return CncPacketError::truncated();
    }
    if (const quint16 found = readUInt16(frame, length + 4); found != footer) {
        return CncPacketError::invalidFooter(found);
    }
    const quint16 computed = CRC16CCITT::checksum(frame.sliced(2, length));
    if (const quint16 carried = readUInt16(frame, length + 2); computed != carried) {
        return CncPacketError::checksum(computed, carried);
    }
    const auto rawType = static_cast<quint8>(frame[4]);
    // Looked up only after the checksum matched, so unknownType means an intact frame; the frame
    // parser relies on this.
    const std::optional<CncPacketType> type = cncPacketTypeFromRaw(rawType);
    if (!type) {
        return CncPacketError::unknownType(rawType);
    }
    // The payload points into `frame` and is valid only as long as those bytes are.
    return CncPacketView{*type, frame.sliced(5, length - 3)};
}

std::variant<CncPacket, CncPacketError> CncPacketDecoder::tryDecode(QByteArrayView frame) const
{
    auto result = tryDecodeView(frame);
    if (auto* error = std::get_if<CncPacketError>(&result)) {
        return *error;
    }
    // toPacket() makes the result independent of the caller's buffer.
    return std::get<CncPacketView>(result).toPacket();
}

CncPacket CncPacketDecoder::decode(QByteArrayView frame) const
{
    auto result = tryDecode(frame);
    if (auto* error = std::get_if<CncPacketError>(&result)) {
        throw *error;
    }
    return std::get<CncPacket>(std::move(result));
}

} // namespace quorvel
