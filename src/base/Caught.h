#pragma once

#include <exception>
#include <optional>

namespace quorvel {

// The error inside `error` when it is an `Error` (or derives from one), else nothing; null gives nothing.
template <typename Error> [[nodiscard]] std::optional<Error> caught(const std::exception_ptr& error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& typed) {
        return typed;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quorvel
