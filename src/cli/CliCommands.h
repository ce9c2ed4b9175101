#pragma once

#include "base/Logger.h"
#include "cli/CliArguments.h"
#include "cli/CliTimings.h"

#include <memory>

namespace quorvel {

enum CliExitStatus : int { exitSuccess = 0, exitFailure = 1, exitUsage = 2, exitInterrupted = 130 };

// Each returns the program's exit status and prints to stdout and stderr. Discover and check run
// the engine on an io_context of the calling thread; upload runs it on network threads and takes
// every callback on the calling thread.
// Upload: the first SIGINT or SIGTERM cancels every upload and waits for their ends (exit 130);
// a second one exits at once.
[[nodiscard]] int runUpload(
    const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger);
[[nodiscard]] int runDiscover(const DiscoverArguments& arguments);
[[nodiscard]] int runCheck(const CheckArguments& arguments, const CliTimings& timings);

// One line of `discover`: NAME, ADDRESS:PORT and STATUS, tab separated, the name's control
// characters and bidirectional overrides written as escapes so that it can neither drive the
// terminal nor forge fields or lines.
[[nodiscard]] QString discoveredMachineLine(const Machine& machine);

} // namespace quorvel
