#pragma once

#include "base/QuorvelError.h"

#include <QtGlobal>

namespace quorvel {

// A frame that cannot be decoded, a packet that cannot be encoded, or a short buffer.
class CncPacketError final : public QuorvelError {
public:
    enum class Kind { invalidHeader, invalidFooter, invalidLength, oversized, unknownType, checksum, truncated };

    [[nodiscard]] static CncPacketError invalidHeader(quint16 header);
    [[nodiscard]] static CncPacketError invalidFooter(quint16 footer);
    [[nodiscard]] static CncPacketError invalidLength(int length);
    [[nodiscard]] static CncPacketError oversized(int length);
    [[nodiscard]] static CncPacketError unknownType(quint8 type);
    [[nodiscard]] static CncPacketError checksum(quint16 expected, quint16 actual);
    [[nodiscard]] static CncPacketError truncated();

    [[nodiscard]] Kind kind() const { return kind_; }
    // The payload of the case: header, footer, length or type; 0 for checksum and truncated.
    [[nodiscard]] qint64 value() const { return value_; }
    [[nodiscard]] quint16 expected() const { return expected_; }
    [[nodiscard]] quint16 actual() const { return actual_; }

    [[nodiscard]] QString description() const override;

    // The base class has no equality, so a defaulted one would be deleted.
    bool operator==(const CncPacketError& other) const
    {
        return kind_ == other.kind_ && value_ == other.value_ && expected_ == other.expected_
            && actual_ == other.actual_;
    }

private:
    CncPacketError(Kind kind, qint64 value, quint16 expected = 0, quint16 actual = 0)
        : kind_(kind), value_(value), expected_(expected), actual_(actual)
    { }

    Kind kind_;
    qint64 value_;
    quint16 expected_;
    quint16 actual_;
};

} // namespace quorvel
