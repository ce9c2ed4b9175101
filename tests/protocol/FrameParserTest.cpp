/*
 * Feeds byte streams to a CncFrameParser and checks the packets that come out, the bytes left in
 * its buffer and its two counters. Bytes skipped while searching for a header count as
 * resynchronised, whereas a well-formed frame of unknown type is consumed whole and counts as one
 * ignored frame. A table covers single situations, and separate tests cover the buffer between
 * calls, the lifetime of views and a long mixed stream cut at many sizes. Tests append first and
 * then pull packets until the parser has none.
 */
#include "support/FrameBytes.h"
#include "support/QtPrinters.h"

#include "protocol/CncFrameParser.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvel {
namespace {

using testing::bytes;
using testing::filler;
using testing::rawFrame;

// A frame is its payload plus 9 bytes, so these three encode to 15, 13 and 9 bytes.
const CncPacket status{CncPacketType::statusResponse, "<Idle>"};
const CncPacket request{CncPacketType::fileData, bytes({0, 0, 0, 7})};
const CncPacket finished{CncPacketType::fileEnd, {}};

QByteArray withBadChecksum(const CncPacket& packet)
{
    QByteArray frame = packet.encoded();
    // The last two bytes are the footer, so the third from the end is the low byte of the
    // checksum. Flipping one bit there leaves the header, length and footer valid.
    frame[frame.size() - 3] = static_cast<char>(frame[frame.size() - 3] ^ 0x01);
    return frame;
}

// Takes packets until next() returns nothing, which means that the rest of the buffer is empty or
// still waits for bytes.
std::vector<CncPacket> drain(CncFrameParser& parser)
{
    std::vector<CncPacket> packets;
    while (auto packet = parser.next()) {
        packets.push_back(std::move(*packet));
    }
    return packets;
}

struct ParserCase {
    const char* name;
    // Each element is one append() call, so the split between elements is part of the case.
    std::vector<QByteArray> appends;
    std::vector<CncPacket> packets;
    // What must still be in the buffer after the last drain.
    QByteArray remaining;
    // Bytes dropped in search of a header, including all of a frame with a bad checksum or footer.
    qint64 resynchronised;
    // Counts frames, not bytes.
    qint64 ignored;
};

// Googletest finds this by overload lookup and prints the name in place of the raw bytes.
void PrintTo(const ParserCase& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class FrameParserStream : public ::testing::TestWithParam<ParserCase> { };

// Appends each piece, drains after each, and checks what came out and what was left and counted.
TEST_P(FrameParserStream, YieldsPacketsAndCountsDroppedBytes)
{
    const ParserCase& scenario = GetParam();
    CncFrameParser parser;
    std::vector<CncPacket> packets;
    for (const QByteArray& piece : scenario.appends) {
        parser.append(piece);
        for (CncPacket& packet : drain(parser)) {
            packets.push_back(std::move(packet));
        }
    }
    EXPECT_EQ(packets, scenario.packets);
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(parser.buffer().toHex(' '), scenario.remaining.toHex(' '));
    EXPECT_EQ(parser.resynchronisedBytes(), scenario.resynchronised);
    EXPECT_EQ(parser.ignoredFrames(), scenario.ignored);
}

// Must stay below the definition of status: globals in one file are initialised in order of
// definition.
const QByteArray statusFrame = status.encoded();
// A header inside junk with a plausible length (8200): the parser must wait for the whole would-be frame.
const QByteArray fakeHeader = bytes({0x86, 0x68, 0x20, 0x08}) + filler(8000);

// A length counts type, payload and checksum, so it is at least 3 and the frame is 6 bytes longer.
// In frameInsideRejectedFrame, 0x20 claims 38 bytes: 5 up to the type, the 15-byte status frame
// and 18 of filler. Once all 38 are there the outer frame is rejected, the status frame is found,
// and the other 23 are counted. The fake header claims 8206 bytes and supplies 8004, so 202 more
// complete it and all 8206 are dropped.
INSTANTIATE_TEST_SUITE_P(Cases, FrameParserStream,
    ::testing::Values(
        ParserCase{"twoFramesInOneAppend", {statusFrame + request.encoded()}, {status, request}, {}, 0, 0},
        ParserCase{"frameSplitAcrossAppends", {statusFrame.first(7), statusFrame.sliced(7)}, {status}, {}, 0, 0},
        ParserCase{"firstHalfOfFrameWaits", {statusFrame.first(7)}, {}, statusFrame.first(7), 0, 0},
        ParserCase{"junkBeforeFrame", {bytes({1, 2, 3}) + statusFrame}, {status}, {}, 3, 0},
        ParserCase{"trailingHalfHeaderKept", {bytes({1, 2, 0x86})}, {}, bytes({0x86}), 2, 0},
        ParserCase{"headerCompletedByNextAppend", {bytes({1, 2, 0x86}), statusFrame.sliced(1)}, {status}, {}, 2, 0},
        ParserCase{"headerAndHalfLengthWaits", {bytes({0x86, 0x68, 0x00})}, {}, bytes({0x86, 0x68, 0x00}), 0, 0},
        ParserCase{
            "impossibleLengthDropsHeaderOnly", {bytes({0x86, 0x68, 0x00, 0x02}) + statusFrame}, {status}, {}, 4, 0},
        ParserCase{"impossibleLengthKeepsSearchingFromNextByte", {bytes({0x86, 0x68, 0x86, 0x68}) + statusFrame},
            {status}, {}, 4, 0},
        ParserCase{"badChecksumFrameDroppedUpToNextHeader", {withBadChecksum(request) + statusFrame}, {status}, {},
            request.encoded().size(), 0},
        ParserCase{"badFooterFrameDroppedUpToNextHeader", {statusFrame.chopped(1) + bytes({0xAB}) + request.encoded()},
            {request}, {}, statusFrame.size(), 0},
        ParserCase{"unknownTypeFrameIgnoredWhole", {rawFrame(0x00, "abc") + statusFrame}, {status}, {}, 0, 1},
        // A real frame hiding inside a rejected one is found by searching from just after the bad header.
        ParserCase{"frameInsideRejectedFrame",
            {bytes({0x86, 0x68, 0x00, 0x20, 0xB3}) + statusFrame + filler(0x20 - 3 - statusFrame.size() + 4)}, {status},
            {}, 5 + 0x20 - 3 - statusFrame.size() + 4, 0},
        ParserCase{"singleHeaderByteKept", {bytes({0x86})}, {}, bytes({0x86}), 0, 0},
        ParserCase{"singleOtherByteDropped", {bytes({0x55})}, {}, {}, 1, 0},
        ParserCase{"fakeHeaderWaitsForWholeFrame", {fakeHeader}, {}, fakeHeader, 0, 0},
        ParserCase{"fakeHeaderRejectedOnceComplete", {fakeHeader, filler(202, 1) + statusFrame}, {status}, {},
            fakeHeader.size() + 202, 0},
        ParserCase{"nothingAppended", {}, {}, {}, 0, 0}),
    [](const ::testing::TestParamInfo<ParserCase>& info) { return info.param.name; });

TEST(FrameParser, BufferShowsExactlyTheUnconsumedBytesBetweenCalls)
{
    CncFrameParser parser;
    const QByteArray second = request.encoded();
    // One junk byte, two whole frames and the first 4 of the last frame's 9 bytes.
    parser.append(bytes({9}) + statusFrame + second + finished.encoded().first(4));
    EXPECT_EQ(parser.next(), status);
    // The junk byte and the status frame are gone together, while the second frame stays until it
    // is asked for.
    EXPECT_EQ(parser.buffer(), second + finished.encoded().first(4));
    EXPECT_EQ(parser.next(), request);
    EXPECT_EQ(parser.buffer(), finished.encoded().first(4));
    parser.append(finished.encoded().sliced(4));
    EXPECT_EQ(parser.next(), finished);
    EXPECT_EQ(parser.next(), std::nullopt);
    EXPECT_TRUE(parser.buffer().isEmpty());
    EXPECT_EQ(parser.resynchronisedBytes(), 1);
}

// The machine reads chunk payloads in place: each view must survive the parser's later calls
// until the next append (the sanitizer build catches a view into freed or moved bytes).
TEST(FrameParser, ViewsStayValidUntilTheNextAppend)
{
    CncFrameParser parser;
    const QByteArray tail = finished.encoded();
    parser.append(bytes({9}) + statusFrame + request.encoded() + tail.first(4));
    const std::optional<CncPacketView> first = parser.nextView();
    const std::optional<CncPacketView> second = parser.nextView();
    // Only 4 bytes of the third frame are there. This call must also leave the two earlier views
    // intact, as they are read below.
    EXPECT_FALSE(parser.nextView());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->toPacket(), status);
    EXPECT_EQ(second->toPacket(), request);
    // From here on first and second must not be read; both were copied out with toPacket() above.
    parser.append(tail.sliced(4));
    const std::optional<CncPacketView> third = parser.nextView();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->toPacket(), finished);
    EXPECT_TRUE(parser.buffer().isEmpty());
}

// Every decision waits for the bytes it needs, so how the stream is cut must not change the outcome.
TEST(FrameParser, SameResultWhateverTheAppendSizes)
{
    QByteArray stream;
    std::vector<CncPacket> expected;
    for (qsizetype round = 0; round < 6; ++round) {
        const CncPacket data{CncPacketType::fileData, filler(round * 1500, static_cast<int>(round))};
        // Round 1, for example, adds 1 filler byte, a 13-byte frame with a bad checksum, a 10-byte
        // frame of unknown type, a 1509-byte data frame, 4 bytes with an impossible length, 1500
        // bytes starting with the fake header, and the status frame. Round 0 has no filler, no
        // data payload and no fake header.
        stream += filler(round, static_cast<int>(round)) + withBadChecksum(request) + rawFrame(0xC0, "x")
            + data.encoded() + bytes({0x86, 0x68, 0x00, 0x01}) + fakeHeader.first(round * 1500) + statusFrame;
        expected.push_back(data);
        expected.push_back(status);
    }
    // The last would-be frame swallows the status frame after it until enough bytes have arrived.
    stream += filler(CncPacket::maximumFrameSize);

    // The stream appended in one go is the reference for the counters of the cut streams.
    CncFrameParser whole;
    whole.append(stream);
    ASSERT_EQ(drain(whole), expected);
    ASSERT_TRUE(whole.buffer().isEmpty());

    // The fixed seed gives the same cuts on every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (const qsizetype largest : {1, 7, 300, 9000, 70000}) {
        CncFrameParser pieces;
        std::vector<CncPacket> packets;
        for (qsizetype at = 0; at < stream.size();) {
            // Between 1 and largest bytes, capped at what is left. The minimum of 1 keeps the loop
            // moving, and a largest of 1 gives a byte-by-byte stream.
            const qsizetype size = std::min<qsizetype>(1 + qsizetype(random() % largest), stream.size() - at);
            pieces.append(QByteArrayView(stream).sliced(at, size));
            at += size;
            for (CncPacket& packet : drain(pieces)) {
                packets.push_back(std::move(packet));
            }
            // Never more than one incomplete frame plus the latest append.
            ASSERT_LT(pieces.buffer().size(), CncPacket::maximumFrameSize);
        }
        EXPECT_EQ(packets, expected) << "appends of at most " << largest;
        EXPECT_EQ(pieces.resynchronisedBytes(), whole.resynchronisedBytes()) << "appends of at most " << largest;
        // One frame of type 0xC0 in each of the six rounds.
        EXPECT_EQ(pieces.ignoredFrames(), 6);
    }
}

} // namespace
} // namespace quorvel
