#pragma once

#include <chrono>

namespace quorvel {

// How long one update check may take. The default is the product's value; tests shrink it.
struct UpdateCheckTimings {
    // From sending the request to the reply's last byte, however slowly the bytes come.
    std::chrono::milliseconds deadline = std::chrono::seconds(60);

    bool operator==(const UpdateCheckTimings&) const = default;
};

} // namespace quorvel
