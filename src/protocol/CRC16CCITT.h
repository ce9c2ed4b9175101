#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace quorvel::CRC16CCITT {

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final xor. Empty gives 0.
[[nodiscard]] quint16 checksum(QByteArrayView bytes);

// How the checksum is computed; every method gives the same result.
enum class Method {
    table,             // sixteen bytes per step through lookup tables, on every processor
    carrylessMultiply, // sixteen bytes folded per multiplication, where the processor has one
};

// The method checksum() uses on this processor.
[[nodiscard]] Method fastestMethod();
// With a method this processor lacks, the table is used.
[[nodiscard]] quint16 checksum(QByteArrayView bytes, Method method);

} // namespace quorvel::CRC16CCITT
