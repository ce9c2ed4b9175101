#pragma once

#include "base/QuorvelError.h"

namespace quorvel {

// Why a machine announcement, or a machine typed in by hand, cannot be accepted.
class DiscoveryPacketError final : public QuorvelError {
public:
    enum class Kind { invalidUTF8, insufficientFields, invalidAddress, invalidPort };

    explicit DiscoveryPacketError(Kind kind) : kind_(kind) { }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] QString description() const override;

    bool operator==(const DiscoveryPacketError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace quorvel
