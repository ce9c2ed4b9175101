#pragma once

#include <chrono>

namespace quorvel {

// Every wait and pause of one upload. The defaults are the product's values; tests shrink them.
struct UploadTimings {
    using Duration = std::chrono::steady_clock::duration;

    Duration connectTimeout = std::chrono::seconds(5);
    // Counted from the moment the capability query has gone out.
    Duration capabilityDeadline = std::chrono::seconds(2);
    Duration capabilityPacketWait = std::chrono::milliseconds(400);
    // Between the upload command and the digest.
    Duration commandPause = std::chrono::milliseconds(200);
    // Also bounds each send, so a machine that stops reading cannot hold the upload.
    Duration packetWait = std::chrono::seconds(9);
    // Once the machine has every chunk it checks the whole file before it reports the end: the
    // wait then is packetWait plus this much for every MiB begun.
    Duration verifyWaitPerMiB = std::chrono::seconds(1);
    // Bounds the fileCancel sent on the user's cancel, so that a cancel always ends quickly.
    Duration cancelSendWait = std::chrono::milliseconds(500);
    // Least spacing of uploading values; the value that reaches the full size is never held back.
    Duration progressSpacing = std::chrono::milliseconds(50);
    // Floor of the elapsed time the rate is computed over.
    Duration leastElapsed = std::chrono::milliseconds(1);

    bool operator==(const UploadTimings&) const = default;
};

} // namespace quorvel
