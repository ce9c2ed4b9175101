#pragma once

#include "batch/BatchRunner.h"
#include "batch/FolderWatchLoop.h"
#include "link/NetworkThread.h"
#include "transfer/CncFileUploader.h"
#include "transfer/JobFilePool.h"

#include <memory>

namespace quorvel {

// The engine's uploads for the command's coroutines: each runs on a strand of one of `network`'s
// threads and resumes the caller on its own executor, progress values included; the caller's
// per-operation cancellation is the user's cancel. `network` outlives every upload.
[[nodiscard]] UploadOne uploadOnNetworkThreads(NetworkThread& network, std::shared_ptr<const CncFileUploader> uploader);

// Runs a folder's listing on the file pool and resumes the caller on its executor.
[[nodiscard]] std::function<asio::awaitable<FolderListingResult>(FolderLister)> onFilePool(
    std::shared_ptr<JobFilePool> files);

} // namespace quorvel
