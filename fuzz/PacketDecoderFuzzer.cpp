// Decodes the input as one frame: a success must re-encode to exactly the bytes it came from,
// and both decoding forms must agree.
#include "FuzzCheck.h"

#include "protocol/ByteReaders.h"
#include "protocol/CncPacketDecoder.h"
#include "protocol/CncPacketError.h"

#include <cstddef>
#include <cstdint>
#include <variant>

using quorvel::CncPacket;
using quorvel::CncPacketError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const quorvel::CncPacketDecoder decoder;

    const auto result = decoder.tryDecode(input);
    try {
        const CncPacket packet = decoder.decode(input);
        QUORVEL_FUZZ_CHECK(std::holds_alternative<CncPacket>(result));
        QUORVEL_FUZZ_CHECK(std::get<CncPacket>(result) == packet);
        const QByteArray frame = packet.encoded();
        QUORVEL_FUZZ_CHECK(input.first(frame.size()) == frame);
    } catch (const CncPacketError& error) {
        QUORVEL_FUZZ_CHECK(std::holds_alternative<CncPacketError>(result));
        QUORVEL_FUZZ_CHECK(std::get<CncPacketError>(result) == error);
        QUORVEL_FUZZ_CHECK(!error.description().isEmpty());
    }

    // The readers at every offset around the input, including the ones past its ends.
    for (qsizetype at = -2; at <= input.size() + 1; ++at) {
        const bool fits16 = at >= 0 && at + 2 <= input.size();
        const bool fits32 = at >= 0 && at + 4 <= input.size();
        try {
            (void)quorvel::readUInt16(input, at);
            QUORVEL_FUZZ_CHECK(fits16);
        } catch (const CncPacketError& error) {
            QUORVEL_FUZZ_CHECK(!fits16 && error == CncPacketError::truncated());
        }
        try {
            (void)quorvel::readUInt32(input, at);
            QUORVEL_FUZZ_CHECK(fits32);
        } catch (const CncPacketError& error) {
            QUORVEL_FUZZ_CHECK(!fits32 && error == CncPacketError::truncated());
        }
    }
    return 0;
}
