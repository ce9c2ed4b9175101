#pragma once

#include "QuorvelConfig.h"

#include <chrono>

namespace quorvel {

// How long one update check may take, the scheme it speaks, and whether the launch checks while
// the user has not chosen. The defaults are the build's; tests shrink the deadline and talk plain
// http to their server on 127.0.0.1.
struct UpdateCheckTimings {
    // From sending the request to the reply's last byte, however slowly the bytes come.
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    // Only tests set it: an http feed address is then asked over http, and redirects stay on
    // http. The program always asks over https and follows redirects within https.
    bool allowPlainHttp = false;
    // What an absent (or unreadable) "automaticUpdateChecks" reads as.
    bool checkWhenUnset = config::automaticUpdateChecksByDefault;

    bool operator==(const UpdateCheckTimings&) const = default;
};

} // namespace quorvel
