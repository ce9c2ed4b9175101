#pragma once

#include <chrono>

namespace quorvel {

// The pauses of the watched folder. Tests shrink them.
struct FolderWatchTimings {
    // How long a job file's size and modification time must stay the same before it is taken:
    // a program that writes it in pieces is done by then.
    std::chrono::milliseconds settleTime{2000};
    // How often the folder is listed anyway: change notices do not arrive for network folders.
    std::chrono::milliseconds rescanInterval{5000};

    bool operator==(const FolderWatchTimings&) const = default;
};

} // namespace quorvel
