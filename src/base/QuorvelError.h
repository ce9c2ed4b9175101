#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorvel {

// Base of every failure the system raises. description() is the text a user reads.
class QuorvelError : public std::exception {
public:
    [[nodiscard]] virtual QString description() const = 0;
    [[nodiscard]] const char* what() const noexcept override;

private:
    mutable QByteArray whatText_;
};

// A task was cancelled by its owner; distinct from an upload the user cancelled.
class CancellationError final : public QuorvelError {
public:
    [[nodiscard]] QString description() const override;
};

// The user text of any error: our own errors' description(), a platform error's own wording.
[[nodiscard]] QString describeError(const std::exception_ptr& error);

// True when the error is a CancellationError.
[[nodiscard]] bool isCancellation(const std::exception_ptr& error);

} // namespace quorvel
