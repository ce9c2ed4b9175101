#pragma once

#include "base/Logger.h"
#include "batch/BatchRunner.h"
#include "batch/FolderWatchLoop.h"
#include "link/NetworkThread.h"
#include "transfer/JobFileWorkers.h"
#include "transfer/UploadTimings.h"

#include <memory>

namespace quorvel {

// The callback uploader as an awaitable: each upload runs on one of `network`'s threads and
// resumes the caller on its executor, progress values included; the caller's per-operation
// cancellation is the user's cancel. `network` and `files` outlive every upload.
[[nodiscard]] UploadOne uploadOnNetworkThreads(NetworkThread& network, std::shared_ptr<JobFileWorkers> files,
    std::shared_ptr<Logger> logger, UploadTimings timings);

// Runs a folder's listing on a file worker and resumes the caller on its executor.
[[nodiscard]] std::function<asio::awaitable<FolderListingResult>(FolderLister)> onFileWorkers(
    std::shared_ptr<JobFileWorkers> files);

} // namespace quorvel
