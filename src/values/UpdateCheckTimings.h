#pragma once

#include <chrono>

namespace quorvel {

// How long one update check may take, and the scheme it speaks. The defaults are the product's;
// tests shrink the deadline and talk plain http to their server on 127.0.0.1.
struct UpdateCheckTimings {
    // From sending the request to the reply's last byte, however slowly the bytes come.
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    // Only tests set it: an http feed address is then asked over http, and redirects stay on
    // http. The program always asks over https and follows redirects within https.
    bool allowPlainHttp = false;

    bool operator==(const UpdateCheckTimings&) const = default;
};

} // namespace quorvel
