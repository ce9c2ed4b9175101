#include "protocol/CRC16CCITT.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVEL_CRC_CARRYLESS 1
#include <immintrin.h>
#endif

namespace quorvel::CRC16CCITT {

namespace {

constexpr quint16 polynomial = 0x1021;
// Sixteen bytes per step: the tables (8 KiB) still fit the first-level cache.
constexpr int sliceCount = 16;

using Table = std::array<quint16, 256>;

constexpr Table byteTable()
{
    Table table{};
    for (int index = 0; index < 256; ++index) {
        auto crc = static_cast<quint16>(index << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<quint16>((crc << 1) ^ polynomial) : static_cast<quint16>(crc << 1);
        }
        table[index] = crc;
    }
    return table;
}

// Slice j holds what a byte contributes when j zero bytes follow it; slice 0 is the byte table.
constexpr std::array<Table, sliceCount> slicedTables()
{
    std::array<Table, sliceCount> slices{};
    slices[0] = byteTable();
    for (int slice = 1; slice < sliceCount; ++slice) {
        for (int index = 0; index < 256; ++index) {
            const quint16 previous = slices[slice - 1][index];
            slices[slice][index] = static_cast<quint16>((previous << 8) ^ slices[0][previous >> 8]);
        }
    }
    return slices;
}

// Built at compile time, so concurrent first users cannot race on it.
constexpr std::array<Table, sliceCount> tables = slicedTables();

quint16 tableChecksum(const quint8* data, qsizetype remaining, quint16 crc)
{
    while (remaining >= sliceCount) {
        crc = static_cast<quint16>(tables[15][data[0] ^ (crc >> 8)] ^ tables[14][data[1] ^ (crc & 0xFF)]
            ^ tables[13][data[2]] ^ tables[12][data[3]] ^ tables[11][data[4]] ^ tables[10][data[5]] ^ tables[9][data[6]]
            ^ tables[8][data[7]] ^ tables[7][data[8]] ^ tables[6][data[9]] ^ tables[5][data[10]] ^ tables[4][data[11]]
            ^ tables[3][data[12]] ^ tables[2][data[13]] ^ tables[1][data[14]] ^ tables[0][data[15]]);
        data += sliceCount;
        remaining -= sliceCount;
    }
    for (; remaining > 0; --remaining, ++data) {
        crc = static_cast<quint16>(tables[0][(crc >> 8) ^ *data] ^ (crc << 8));
    }
    return crc;
}

#ifdef QUORVEL_CRC_CARRYLESS

// x^exponent modulo the polynomial (with its x^16 term).
constexpr quint64 powerOfX(int exponent)
{
    quint32 remainder = 1;
    for (int step = 0; step < exponent; ++step) {
        remainder <<= 1;
        if ((remainder & 0x10000) != 0) {
            remainder ^= 0x10000 | polynomial;
        }
    }
    return remainder;
}

__attribute__((target("ssse3"))) inline __m128i loadBlock(const quint8* at, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

// A·x^shift + B for an accumulator A: H·(x^(shift+64) mod P) + L·(x^shift mod P) + B, with H and L
// the upper and lower 64 coefficients of A; `constants` holds the two remainders.
__attribute__((target("pclmul"))) inline __m128i fold(__m128i accumulator, __m128i constants, __m128i next)
{
    const __m128i high = _mm_clmulepi64_si128(accumulator, constants, 0x11);
    const __m128i low = _mm_clmulepi64_si128(accumulator, constants, 0x00);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

struct FoldConstants {
    long long upper;
    long long lower;
};

constexpr FoldConstants foldConstants(int shift)
{
    return FoldConstants{static_cast<long long>(powerOfX(shift + 64)), static_cast<long long>(powerOfX(shift))};
}

constexpr qsizetype block = 16;
// Four accumulators, 64 bytes apart, keep the multiplier busy instead of waiting on one chain.
constexpr FoldConstants acrossLanes = foldConstants(4 * block * 8);
constexpr FoldConstants acrossOneBlock = foldConstants(block * 8);

// 16 message bytes are read as one polynomial of degree below 128, the first byte holding the
// highest coefficients. Each accumulator stays congruent, modulo the polynomial, to what was
// folded into it, so the CRC of the last accumulator's 16 bytes is the CRC of all bytes folded.
__attribute__((target("pclmul,ssse3"))) quint16 carrylessChecksum(const quint8* data, qsizetype remaining)
{
    if (remaining < 4 * block) {
        return tableChecksum(data, remaining, 0);
    }
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i four = _mm_set_epi64x(acrossLanes.upper, acrossLanes.lower);
    const __m128i one = _mm_set_epi64x(acrossOneBlock.upper, acrossOneBlock.lower);
    __m128i first = loadBlock(data, reverse);
    __m128i second = loadBlock(data + block, reverse);
    __m128i third = loadBlock(data + 2 * block, reverse);
    __m128i fourth = loadBlock(data + 3 * block, reverse);
    data += 4 * block;
    remaining -= 4 * block;
    while (remaining >= 4 * block) {
        first = fold(first, four, loadBlock(data, reverse));
        second = fold(second, four, loadBlock(data + block, reverse));
        third = fold(third, four, loadBlock(data + 2 * block, reverse));
        fourth = fold(fourth, four, loadBlock(data + 3 * block, reverse));
        data += 4 * block;
        remaining -= 4 * block;
    }
    __m128i accumulator = fold(fold(fold(first, one, second), one, third), one, fourth);
    while (remaining >= block) {
        accumulator = fold(accumulator, one, loadBlock(data, reverse));
        data += block;
        remaining -= block;
    }
    alignas(16) std::array<quint8, block> folded{};
    _mm_store_si128(reinterpret_cast<__m128i*>(folded.data()), _mm_shuffle_epi8(accumulator, reverse));
    return tableChecksum(data, remaining, tableChecksum(folded.data(), block, 0));
}

bool hasCarrylessMultiply()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return supported;
}

#endif

} // namespace

Method fastestMethod()
{
#ifdef QUORVEL_CRC_CARRYLESS
    if (hasCarrylessMultiply()) {
        return Method::carrylessMultiply;
    }
#endif
    return Method::table;
}

quint16 checksum(QByteArrayView bytes, Method method)
{
    const auto* data = reinterpret_cast<const quint8*>(bytes.data());
#ifdef QUORVEL_CRC_CARRYLESS
    if (method == Method::carrylessMultiply && hasCarrylessMultiply()) {
        return carrylessChecksum(data, bytes.size());
    }
#else
    (void)method;
#endif
    return tableChecksum(data, bytes.size(), 0);
}

quint16 checksum(QByteArrayView bytes)
{
    static const Method fastest = fastestMethod();
    return checksum(bytes, fastest);
}

} // namespace quorvel::CRC16CCITT
