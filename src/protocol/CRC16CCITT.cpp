#include "protocol/CRC16CCITT.h"

#include <array>
#include <cstddef>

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

} // namespace

quint16 checksum(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const quint8*>(bytes.data());
    qsizetype remaining = bytes.size();
    quint16 crc = 0;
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

} // namespace quorvel::CRC16CCITT
