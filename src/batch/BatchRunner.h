#pragma once

#include "rules/BatchUploading.h"
#include "rules/UploadBatch.h"
#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/TransferProgress.h"
#include "values/UploadNotice.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>

namespace quorvel {

// One job file to one machine, as the engine's uploader sends it: returns once the machine has
// the whole file and throws why not, UploadError::cancelled() when the caller's per-operation
// cancellation stopped it. Progress values arrive on the caller's executor, none after the end.
using UploadOne = std::function<asio::awaitable<void>(JobFile, Machine, std::function<void(const TransferProgress&)>)>;

// Sends the files of `batch` one after another through `upload`, as UploadBatch rules: one
// failure ends the batch, the files after it are not sent. Never throws: a per-operation
// cancellation ends the file on its way (or keeps the next one from starting) and the batch
// ends cancelled. Each file's end is reported before the next one starts.
[[nodiscard]] asio::awaitable<BatchEnd> runBatch(UploadBatch batch, UploadOne upload, BatchReports reports = {});

// Whether an upload's error says it was cancelled rather than failed.
[[nodiscard]] bool isCancelledUpload(const std::exception_ptr& error);

} // namespace quorvel
