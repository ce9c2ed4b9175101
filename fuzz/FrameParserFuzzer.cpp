// Feeds the input to one parser in pieces whose sizes the input itself chooses, and checks after
// every call that the parser stays bounded, accounts for every byte and keeps returning.
#include "FuzzCheck.h"

#include "protocol/CncFrameParser.h"
#include "protocol/CncPacketDecoder.h"

#include <cstddef>
#include <cstdint>

using quorvel::CncFrameParser;
using quorvel::CncPacket;

namespace {

constexpr qsizetype emptyFrameSize = 9;

// One control byte: small pieces byte by byte up to 128, larger ones in steps of 512 up to 64 KiB.
qsizetype pieceSize(std::uint8_t control)
{
    return control < 128 ? control + 1 : qsizetype(control - 127) * 512;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto total = static_cast<qsizetype>(size);
    CncFrameParser parser;
    const quorvel::CncPacketDecoder decoder;
    qint64 appended = 0;
    qint64 packetBytes = 0;

    for (qsizetype at = 0; at < total;) {
        const qsizetype piece = std::min(pieceSize(static_cast<std::uint8_t>(bytes[at])), total - at - 1);
        ++at;
        const qsizetype heldBefore = parser.buffer().size();
        parser.append(QByteArrayView(bytes + at, piece));
        at += piece;
        appended += piece;

        qint64 calls = 0;
        const qint64 resynchronisedBefore = parser.resynchronisedBytes();
        const qint64 ignoredBefore = parser.ignoredFrames();
        while (auto packet = parser.next()) {
            // Each packet consumes a whole frame, so the loop cannot outlast the bytes held.
            ++calls;
            QUORVEL_FUZZ_CHECK(calls * emptyFrameSize <= heldBefore + piece);
            QUORVEL_FUZZ_CHECK(packet->payload.size() <= CncPacket::maximumPayloadSize);
            QUORVEL_FUZZ_CHECK(decoder.decode(packet->encoded()) == *packet);
            packetBytes += packet->payload.size() + emptyFrameSize;
        }
        QUORVEL_FUZZ_CHECK(parser.resynchronisedBytes() >= resynchronisedBefore);
        QUORVEL_FUZZ_CHECK(parser.ignoredFrames() >= ignoredBefore);

        // Drained, it holds less than one frame: empty, a lone first header byte, or the start of one incomplete frame.
        const QByteArray& rest = parser.buffer();
        QUORVEL_FUZZ_CHECK(rest.size() < CncPacket::maximumFrameSize);
        QUORVEL_FUZZ_CHECK(rest.isEmpty() || rest == QByteArrayView("\x86", 1) || rest.startsWith("\x86\x68"));

        // Every byte is in a packet, counted as dropped, inside an ignored frame, or still held.
        const qint64 inIgnoredFrames = appended - packetBytes - parser.resynchronisedBytes() - rest.size();
        QUORVEL_FUZZ_CHECK(inIgnoredFrames >= parser.ignoredFrames() * emptyFrameSize);
        QUORVEL_FUZZ_CHECK(inIgnoredFrames <= parser.ignoredFrames() * CncPacket::maximumFrameSize);
    }
    return 0;
}
