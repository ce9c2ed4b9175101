#pragma once

#include "base/QuorvelError.h"

namespace quorvel {

// The machine's address or port cannot name a connection endpoint (port 0); raised before any
// connection is made.
class BadURLError final : public QuorvelError {
public:
    // "unsupported URL"
    [[nodiscard]] QString description() const override;
};

} // namespace quorvel
