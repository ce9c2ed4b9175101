/*
 * Pins down the frame format by checking encoder and decoder against fixed bytes and against each
 * other. A frame is the header 86 68, a two-byte big-endian length, the type byte, the payload, a
 * two-byte checksum and the footer 55 AA. Failure cases damage chosen bytes of a good frame and
 * decode it through errorOf, which turns the thrown CncPacketError into a value to compare. The
 * checksum and the byte readers have tests of their own.
 */
#include "support/FrameBytes.h"
#include "support/QtPrinters.h"

#include "protocol/ByteReaders.h"
#include "protocol/CRC16CCITT.h"
#include "protocol/CncPacket.h"
#include "protocol/CncPacketDecoder.h"
#include "protocol/CncPacketError.h"
#include "protocol/CncPacketType.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace quorvel {
namespace {

using testing::bytes;
using testing::rawFrame;
using Kind = CncPacketError::Kind;

// The order matters: the type test expects the first nine entries to be informational and the
// other six, from fileMD5 on, not to be.
const std::vector<CncPacketType> allTypes
    = {CncPacketType::statusResponse, CncPacketType::diagnosticResponse, CncPacketType::loadInfo,
        CncPacketType::loadFinished, CncPacketType::loadError, CncPacketType::normalInfo, CncPacketType::controlSingle,
        CncPacketType::controlMulti, CncPacketType::fileStart, CncPacketType::fileMD5, CncPacketType::fileView,
        CncPacketType::fileData, CncPacketType::fileEnd, CncPacketType::fileCancel, CncPacketType::fileRetry};

template <typename Operation> CncPacketError errorOf(Operation operation)
{
    try {
        operation();
    } catch (const CncPacketError& error) {
        return error;
    }
    // The failure is recorded before the return, so a caller that expects truncated() still fails
    // although the filler value compares equal.
    ADD_FAILURE() << "no CncPacketError was thrown";
    return CncPacketError::truncated();
}

TEST(PacketType, OnlyTheFifteenRawValuesNameATypeAndTheFirstNineAreInformational)
{
    int named = 0;
    for (int raw = 0; raw < 256; ++raw) {
        const std::optional<CncPacketType> type = cncPacketTypeFromRaw(static_cast<quint8>(raw));
        if (type) {
            ++named;
            EXPECT_EQ(static_cast<int>(*type), raw);
        }
    }
    EXPECT_EQ(named, 15);
    EXPECT_FALSE(cncPacketTypeFromRaw(0xB7));
    EXPECT_FALSE(cncPacketTypeFromRaw(0x00));

    for (std::size_t index = 0; index < allTypes.size(); ++index) {
        EXPECT_EQ(isInformational(allTypes[index]), index < 9) << "raw 0x" << std::hex << int(allTypes[index]);
    }
}

TEST(PacketEncoding, KnownFramesMatchTheMachineBytes)
{
    // The length counts type, payload and checksum: 1 + 5 + 2 = 8 for "ftype" and 3 for the empty
    // payload. The checksum starts at the length field, so A2 2D in the second frame is computed
    // over 00 03 B5.
    EXPECT_EQ(CncPacket({CncPacketType::controlMulti, "ftype"}).encoded(),
        bytes({0x86, 0x68, 0x00, 0x08, 0xA2, 0x66, 0x74, 0x79, 0x70, 0x65, 0xD7, 0xDB, 0x55, 0xAA}));
    EXPECT_EQ(CncPacket({CncPacketType::fileCancel, {}}).encoded(),
        bytes({0x86, 0x68, 0x00, 0x03, 0xB5, 0xA2, 0x2D, 0x55, 0xAA}));
}

TEST(PacketEncoding, LengthLimitIsTheLargestPayload)
{
    // 8197 payload bytes give the length 8197 + 3 = 8200; header, length field and footer add 6
    // more, which makes 8206.
    const QByteArray frame = CncPacket({CncPacketType::fileData, QByteArray(8197, 'x')}).encoded();
    EXPECT_EQ(frame.size(), 8206);
    EXPECT_EQ(readUInt16(frame, 2), 8200);

    // One byte more is refused, and the error carries the length that would have been written,
    // 8198 + 3 = 8201, not the payload size.
    EXPECT_EQ(errorOf([] {
        (void)CncPacket({CncPacketType::fileData, QByteArray(8198, 'x')}).encoded();
    }),
        CncPacketError::oversized(8201));
}

TEST(PacketCodec, EveryTypeAndEveryPayloadSizeRoundTrips)
{
    const CncPacketDecoder decoder;
    std::mt19937 random(7);
    QByteArray payload;
    for (int size = 0; size <= CncPacket::maximumPayloadSize; ++size) {
        // payload holds exactly size bytes here because one is appended at the end of each round.
        // The type moves on with the size and wraps after fifteen, so size 15 uses statusResponse
        // again.
        const CncPacket packet{allTypes[size % allTypes.size()], payload};
        const QByteArray frame = packet.encoded();
        ASSERT_EQ(frame.size(), size + 9);
        ASSERT_EQ(decoder.decode(frame), packet) << "payload size " << size;
        payload.append(static_cast<char>(random()));
    }
}

struct DecodeCase {
    const char* name;
    QByteArray frame;
    CncPacketError error;
};

void PrintTo(const DecodeCase& scenario, std::ostream* out)
{
    *out << scenario.name;
}

// Takes the frame by value, so the shared query stays intact and calls can be nested to damage two
// bytes. The offset has to lie inside the frame.
QByteArray withByte(QByteArray frame, qsizetype at, int value)
{
    frame[at] = static_cast<char>(value);
    return frame;
}

// Header and footer are right and the length is split into high and low byte: 8201 becomes 20 09.
// The checksum is just zeros, since the lengths passed in are refused before it matters.
QByteArray withLength(int length)
{
    return bytes({0x86, 0x68, length >> 8, length & 0xFF, 0xB4, 0, 0, 0x55, 0xAA});
}

class PacketDecodingFailure : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(PacketDecodingFailure, FirstFailingCheckDecides)
{
    EXPECT_EQ(errorOf([this] { (void)CncPacketDecoder().decode(GetParam().frame); }), GetParam().error);
}

// "ftype" query: length 8, checksum at 10..11, footer at 12..13.
const QByteArray query = rawFrame(0xA2, "ftype");

// Where a frame has two faults, the expected error shows which check comes first: length range
// before completeness, footer before checksum, checksum before type. A checksum error names the
// calculated value first and the carried one second, as in D7DB and D7DA once byte 11 is altered.
INSTANTIATE_TEST_SUITE_P(Checks, PacketDecodingFailure,
    ::testing::Values(DecodeCase{"eightBytesWithHeader", bytes({0x86, 0x68, 0, 3, 0xB5, 0xA2, 0x2D, 0x55}),
                          CncPacketError::truncated()},
        DecodeCase{"swappedHeader", withByte(withByte(query, 0, 0x68), 1, 0x86), CncPacketError::invalidHeader(0x6886)},
        DecodeCase{"lengthZero", withLength(0), CncPacketError::invalidLength(0)},
        DecodeCase{"lengthTwo", withLength(2), CncPacketError::invalidLength(2)},
        // 9 bytes are far fewer than this length needs: the length is judged first.
        DecodeCase{"lengthAboveLimit", withLength(8201), CncPacketError::invalidLength(8201)},
        DecodeCase{"lengthFFFF", withLength(0xFFFF), CncPacketError::invalidLength(0xFFFF)},
        DecodeCase{"endsBeforeFooter", query.first(13), CncPacketError::truncated()},
        DecodeCase{"badFooterAndBadChecksum", withByte(withByte(query, 13, 0xAB), 10, 0x00),
            CncPacketError::invalidFooter(0x55AB)},
        DecodeCase{"badChecksumAndUnknownType", withByte(query, 4, 0xB7), CncPacketError::checksum(0x8E5E, 0xD7DB)},
        DecodeCase{"carriedChecksumWrong", withByte(query, 11, 0xDA), CncPacketError::checksum(0xD7DB, 0xD7DA)},
        DecodeCase{"unknownTypeWithGoodChecksum", rawFrame(0xB7, "ftype"), CncPacketError::unknownType(0xB7)}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(PacketDecoding, BytesAfterTheFooterAreIgnored)
{
    const CncPacketDecoder decoder;
    const CncPacket packet{CncPacketType::fileMD5, "abc"};
    EXPECT_EQ(decoder.decode(packet.encoded() + bytes({0x86, 0x68, 0xFF})), packet);
    EXPECT_EQ(decoder.decode(packet.encoded() + packet.encoded()), packet);
}

TEST(PacketDecoding, ThrowingAndReturningFormsAgree)
{
    const CncPacketDecoder decoder;
    const QByteArray badFrame = withByte(query, 11, 0xDA);
    const auto result = decoder.tryDecode(badFrame);
    ASSERT_TRUE(std::holds_alternative<CncPacketError>(result));
    EXPECT_EQ(std::get<CncPacketError>(result), errorOf([&] { (void)decoder.decode(badFrame); }));
    EXPECT_EQ(std::get<CncPacket>(decoder.tryDecode(query)), (CncPacket{CncPacketType::controlMulti, "ftype"}));
}

// Bit by bit, straight from the polynomial: the reference for the table-driven checksum.
quint16 bitwiseChecksum(const QByteArray& data)
{
    quint16 crc = 0;
    for (const char byte : data) {
        crc ^= static_cast<quint16>(static_cast<quint8>(byte) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The bit about to be shifted out decides whether the polynomial is applied. For the
            // single byte 01 the register starts as 0100, reaches 8000 after seven shifts, and the
            // eighth makes it 1021.
            crc = (crc & 0x8000) != 0 ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
        }
    }
    return crc;
}

// The table takes sixteen bytes per step and finishes the tail byte by byte: it is checked at every
// short length from every start alignment, and over a whole frame.
TEST(Checksum, MatchesTheCatalogueAndTheBitwiseDefinition)
{
    std::mt19937 random(11);
    QByteArray data(8200 + 16, Qt::Uninitialized);
    for (char& byte : data) {
        byte = static_cast<char>(random());
    }
    EXPECT_EQ(CRC16CCITT::checksum("123456789"), 0x31C3);
    EXPECT_EQ(CRC16CCITT::checksum({}), 0);
    for (qsizetype start = 0; start < 16; ++start) {
        for (qsizetype size = 0; size <= 300; ++size) {
            // The view points into data, so start really shifts the address being read; slicing
            // data itself copies the bytes.
            ASSERT_EQ(CRC16CCITT::checksum(QByteArrayView(data).sliced(start, size)),
                bitwiseChecksum(data.sliced(start, size)))
                << "start " << start << ", size " << size;
        }
    }
    // In the largest frame the checksum covers 8200 bytes: 2 of length, 1 of type and 8197 of
    // payload.
    EXPECT_EQ(CRC16CCITT::checksum(QByteArrayView(data).sliced(5, 8200)), bitwiseChecksum(data.sliced(5, 8200)));
}

TEST(ByteReaders, ReadBigEndianAndRefuseOutOfRangeOffsets)
{
    const QByteArray data = bytes({0x12, 0x34, 0x56, 0x78, 0x9A});
    EXPECT_EQ(readUInt16(data, 0), 0x1234);
    EXPECT_EQ(readUInt16(data, 3), 0x789A);
    EXPECT_EQ(readUInt32(data, 0), 0x12345678u);
    EXPECT_EQ(readUInt32(data, 1), 0x3456789Au);

    struct OutOfRange {
        int width;
        QByteArray data;
        qsizetype at;
    };
    // Each read starts before the data or ends past it: two bytes at offset 4 would need six, and
    // so would four bytes at offset 2.
    for (const OutOfRange& read : {OutOfRange{4, bytes({1, 2, 3}), 0}, OutOfRange{2, data, -1}, OutOfRange{4, data, -1},
             OutOfRange{2, data, 4}, OutOfRange{4, data, 2}, OutOfRange{2, {}, 0}}) {
        const CncPacketError error = errorOf(
            [&] { (void)(read.width == 2 ? readUInt16(read.data, read.at) : readUInt32(read.data, read.at)); });
        EXPECT_EQ(error, CncPacketError::truncated()) << "width " << read.width << " at " << read.at;
    }
}

TEST(PacketError, EqualityComparesEveryPayload)
{
    EXPECT_EQ(CncPacketError::checksum(1, 2), CncPacketError::checksum(1, 2));
    EXPECT_NE(CncPacketError::checksum(1, 2), CncPacketError::checksum(2, 1));
    // The same number under two kinds must still differ, so the kind takes part in the comparison.
    EXPECT_NE(CncPacketError::invalidLength(2), CncPacketError::oversized(2));
    EXPECT_NE(CncPacketError::invalidHeader(1), CncPacketError::invalidHeader(2));
}

} // namespace
} // namespace quorvel
