#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace quorvel {

// Big-endian readers; throw CncPacketError::truncated for a negative offset or too few bytes.
[[nodiscard]] quint16 readUInt16(QByteArrayView bytes, qsizetype at);
[[nodiscard]] quint32 readUInt32(QByteArrayView bytes, qsizetype at);

} // namespace quorvel
