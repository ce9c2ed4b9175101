#pragma once

#include "base/QuorvelError.h"

#include <exception>

namespace quorvel {

// The machine did not take an upload's connection: it refused it, could not be reached or did not
// accept it within the connect time-out. Raised only while connecting, so that whoever shows the
// machine can mark it unavailable; a failure once the connection stands is never one of these.
// Its text is the cause's own.
class ConnectionFailure final : public QuorvelError {
public:
    // NOLINTNEXTLINE(bugprone-throw-keyword-missing): it keeps the cause, which was thrown already.
    explicit ConnectionFailure(std::exception_ptr cause) : cause_(std::move(cause)) { }

    [[nodiscard]] const std::exception_ptr& cause() const { return cause_; }
    [[nodiscard]] QString description() const override;

private:
    std::exception_ptr cause_;
};

} // namespace quorvel
