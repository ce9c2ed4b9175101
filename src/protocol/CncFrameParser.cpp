/*
 * Turns buffered stream bytes into packets by finding a header, checking the length field, waiting
 * for the whole frame and passing it to the decoder. Progress is a moving read offset, so views
 * already returned stay in place until append() or buffer() compacts the storage. Input that
 * cannot be a frame is dropped and counted, and the search goes on from there.
 */
#include "protocol/CncFrameParser.h"

#include "protocol/ByteReaders.h"

#include <cstring>

namespace quorvel {

namespace {

constexpr char headerFirst = static_cast<char>(0x86);
constexpr char headerSecond = static_cast<char>(0x68);

// Offset of the first 0x86 0x68 pair, or -1.
qsizetype findHeader(QByteArrayView bytes)
{
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    for (const char* at = begin; end - at >= 2;) {
        // The search leaves out the last byte, so first[1] is always in range.
        const auto* first = static_cast<const char*>(std::memchr(at, headerFirst, end - at - 1));
        if (first == nullptr) {
            return -1;
        }
        if (first[1] == headerSecond) {
            return first - begin;
        }
        // Advancing by one byte finds the header in 86 86 68 at offset 1.
        at = first + 1;
    }
    return -1;
}

} // namespace

void CncFrameParser::append(QByteArrayView bytes)
{
    compact();
    buffer_.append(bytes);
}

const QByteArray& CncFrameParser::buffer() const
{
    compact();
    return buffer_;
}

QByteArrayView CncFrameParser::unconsumed() const
{
    return QByteArrayView(buffer_).sliced(readOffset_);
}

void CncFrameParser::drop(qsizetype count)
{
    consume(count);
    resynchronisedBytes_ += count;
}

void CncFrameParser::compact() const
{
    if (readOffset_ > 0) {
        buffer_.remove(0, readOffset_);
        readOffset_ = 0;
    }
}

std::optional<CncPacket> CncFrameParser::next()
{
    const std::optional<CncPacketView> packet = nextView();
    if (!packet) {
        return std::nullopt;
    }
    return packet->toPacket();
}

std::optional<CncPacketView> CncFrameParser::nextView()
{
    for (;;) {
        QByteArrayView rest = unconsumed();
        const qsizetype headerAt = rest.size() >= 2 ? findHeader(rest) : -1;
        if (headerAt < 0) {
            // A trailing 0x86 may be the first half of a header still in flight.
            const qsizetype kept = !rest.isEmpty() && rest.back() == headerFirst ? 1 : 0;
            drop(rest.size() - kept);
            return std::nullopt;
        }
        drop(headerAt);
        rest = unconsumed();
        if (rest.size() < 4) {
            return std::nullopt;
        }
        const quint16 length = readUInt16(rest, 2);
        // The length counts type, payload and CRC, so 3 means an empty payload and 8200 is the
        // maximum. Checking it here keeps a false header from making the parser wait for up to
        // 65541 bytes.
        if (length < 3 || length > CncPacket::maximumPayloadSize + 3) {
            drop(2);
            continue;
        }
        // The 6 covers header, length field and footer, two bytes each.
        const qsizetype frameSize = length + 6;
        if (rest.size() < frameSize) {
            return std::nullopt;
        }
        auto decoded = decoder_.tryDecodeView(rest.first(frameSize));
        if (auto* packet = std::get_if<CncPacketView>(&decoded)) {
            consume(frameSize);
            return *packet;
        }
        // The decoder checks the type last, so this frame has already passed its footer and
        // checksum tests and can be skipped whole.
        if (std::get<CncPacketError>(decoded).kind() == CncPacketError::Kind::unknownType) {
            consume(frameSize);
            ++ignoredFrames_;
        } else {
            // Search again inside the rejected frame: a real header may hide in it.
            drop(2);
        }
    }
}

} // namespace quorvel
