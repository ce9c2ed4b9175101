#pragma once

#include "link/NetworkMachineConnector.h"
#include "transfer/UploadTimings.h"
#include "values/FolderWatchTimings.h"

#include <chrono>

namespace quorvel {

// Every wait of quorvel-cli. The defaults are the product's; only the test executable changes them.
struct CliTimings {
    UploadTimings upload;
    std::chrono::milliseconds check = NetworkMachineConnector::defaultTimeout;
    FolderWatchTimings watch;

    bool operator==(const CliTimings&) const = default;
};

} // namespace quorvel
