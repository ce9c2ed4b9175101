#pragma once

#include "base/Logger.h"
#include "cli/CliArguments.h"
#include "cli/TimeScale.h"

#include <memory>

namespace quorvel {

enum CliExitStatus : int { exitSuccess = 0, exitFailure = 1, exitUsage = 2, exitInterrupted = 130 };

// Each returns the program's exit status. They print to stdout and stderr.
[[nodiscard]] int runUpload(const UploadArguments& arguments, const TimeScale& scale, std::shared_ptr<Logger> logger);
[[nodiscard]] int runDiscover(const DiscoverArguments& arguments);
[[nodiscard]] int runCheck(const CheckArguments& arguments, const TimeScale& scale);

} // namespace quorvel
