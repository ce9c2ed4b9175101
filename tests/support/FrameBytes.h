#pragma once

#include "protocol/CRC16CCITT.h"

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>

namespace quorvel::testing {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

// A frame put together byte by byte, so that any type byte (known or not) gets a correct checksum.
inline QByteArray rawFrame(quint8 type, const QByteArray& payload)
{
    const auto length = static_cast<quint16>(payload.size() + 3);
    QByteArray body = bytes({length >> 8, length & 0xFF, type}) + payload;
    const quint16 crc = CRC16CCITT::checksum(body);
    return bytes({0x86, 0x68}) + body + bytes({crc >> 8, crc & 0xFF, 0x55, 0xAA});
}

// Deterministic filler that contains no 0x86 byte, so it never looks like a header.
inline QByteArray filler(qsizetype size, int seed = 0)
{
    QByteArray result(size, Qt::Uninitialized);
    for (qsizetype index = 0; index < size; ++index) {
        result[index] = static_cast<char>((index * 31 + qsizetype{seed} * 7 + 1) % 0x86);
    }
    return result;
}

} // namespace quorvel::testing
