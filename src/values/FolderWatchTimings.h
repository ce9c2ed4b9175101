#pragma once

#include <chrono>

namespace quorvel {

// The pauses of the watched folder. Tests shrink them.
struct FolderWatchTimings {
    // How long a job file must stay closed and keep its size and modification time before it is
    // taken: a program that pauses while it writes, or writes it in pieces, is done by then.
    std::chrono::milliseconds settleTime{5000};
    // How often a folder without change notices (a network folder), or one that cannot be read,
    // is listed.
    std::chrono::milliseconds rescanInterval{5000};
    // How often a machine that did not take the connection is tried again for a waiting file.
    std::chrono::milliseconds retryInterval{10000};
    // How long a file waits for its machine before it is given up.
    std::chrono::milliseconds retryLimit{std::chrono::hours(1)};

    bool operator==(const FolderWatchTimings&) const = default;
};

} // namespace quorvel
