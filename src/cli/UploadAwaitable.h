#pragma once

#include "batch/BatchRunner.h"
#include "batch/FolderWatchLoop.h"
#include "cli/CliArguments.h"
#include "link/NetworkThread.h"
#include "transfer/CncFileUploader.h"
#include "transfer/JobFilePool.h"

#include <memory>

namespace quorvel {

// The engine's uploads for the command's coroutines: each runs on a strand of one of `network`'s
// threads and resumes the caller on its own executor, progress values included; the caller's
// per-operation cancellation is the user's cancel. `network` outlives every upload.
[[nodiscard]] UploadOne uploadOnNetworkThreads(NetworkThread& network, std::shared_ptr<const CncFileUploader> uploader);

// A connection failure about to be tried again: retry `attempt` of `count`, after `wait`.
struct RetryNotice {
    JobFile file;
    Machine machine;
    QString reason;
    int attempt = 0;
    int count = 0;
    std::chrono::milliseconds wait{0};
};

// `upload` with its connection failures (values/ConnectionFailure: refused, unreachable, no
// answer to the connect) tried again as `retries` says, each one told to onRetry before its wait.
// Any other failure, and one after the machine took the connection, ends the upload as it came;
// the caller's cancellation ends a wait as it ends an upload.
[[nodiscard]] UploadOne retryingConnections(
    UploadOne upload, Retries retries, std::function<void(const RetryNotice&)> onRetry);

// Runs a folder's listing on the file pool and resumes the caller on its executor.
[[nodiscard]] std::function<asio::awaitable<FolderListingResult>(FolderLister)> onFilePool(
    std::shared_ptr<JobFilePool> files);

} // namespace quorvel
