#pragma once

#include "base/Logger.h"
#include "transfer/JobFilePool.h"
#include "transfer/UploadTimings.h"
#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/TransferProgress.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace quorvel {

// Copies one job file into "/sd/gcodes/" of one machine over the machine's framed TCP protocol:
// has the file prepared (opened, checked and digested) on the file pool, or takes what it
// prepared already for this unchanged file (never on the network thread), connects once the file
// is open, asks for the file-type capability, sends the upload command once the rest of the
// digest should fit into the pause after it, and the MD5 digest once both the pause and the digest
// are done, then answers the machine's requests until it reports the end of the file. That end is
// final, whatever number of chunks the machine asked for (it has the digest before any chunk and
// may hold the file already; an end before the last chunk is logged), and nothing is sent after
// it. While the machine checks the file after its last chunk, progress says verifying and the
// wait grows by verifyWaitPerMiB for each MiB. The file is read with pread as the machine asks
// for its chunks (ChunkReadAhead), never held whole, and checked after every read: a change seen
// while chunks are still being read (size, modification time, another file under the path, a
// short read) ends the upload at once with FileSystemError "PATH changed while it was being
// uploaded." and fileCancel; a change after the last read changes nothing, as the machine checks
// the digest of what it got. One uploader serves any number of uploads at once.
//
//   auto files = std::make_shared<JobFilePool>();
//   const CncFileUploader uploader(files, logger);
//   asio::co_spawn(strand, uploader.upload(file, machine, onProgress),
//       asio::bind_cancellation_slot(signal.slot(), [](std::exception_ptr error) { }));
//
// The upload runs on the executor that awaits it (a strand of a network io_context): onProgress
// runs there, one call at a time, and gets (preparing, 0, size, 0) first, then uploading values at
// least progressSpacing apart (the one that reaches the full size is never held back, and a
// failure once chunks went out first delivers the one held back, so the last value tells the bytes
// sent),
// (verifying, size, size, rate) once every chunk was sent, then (completed, size, size, 0); the
// awaitable completes after completed. On failure it throws: UploadError (rejected,
// invalidResponse, cancelled, timedOut), JobFileError when the name is no longer acceptable,
// FileSystemError (naming the file) when it cannot be read, is no longer a regular file or changed
// during the upload (the machine is sent fileCancel once it knows of the file), ConnectionFailure
// when the machine refused, could not be reached or did not accept the connection within
// connectTimeout, CncPacketError (a truncated chunk request) or std::system_error from the
// transport once connected; describeError() gives its text. Log lines go to `logger` (not null)
// with the category "upload".
//
// Cancelling the awaiting operation (the cancellation slot bound to its co_spawn, terminal) is the
// user's cancel: whatever the upload waits for ends at once (preparing the file, connecting, the
// capability answer, a send, the pause, a request of the machine) and it throws
// UploadError::cancelled(). The machine is sent fileCancel (a failure of that send ignored) when
// the cancel comes after the connection was made and before the upload command, or once the
// digest went out; a cancel during the pause between command and digest ends the upload without
// it. The uploader may be destroyed at any time; a running upload keeps what it needs.
class CncFileUploader final {
public:
    static constexpr qsizetype chunkSize = 8192;

    // files: the pool that prepares and reads the job file, shared with the other uploads.
    CncFileUploader(std::shared_ptr<JobFilePool> files, std::shared_ptr<Logger> logger, UploadTimings timings = {});

    // Any number of uploads at once, each awaited on its own strand.
    [[nodiscard]] asio::awaitable<void> upload(
        JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) const;
    // Gets a chosen file ready ahead of its upload (opened, checked, digested); throws its error.
    [[nodiscard]] asio::awaitable<void> prepare(JobFile file) const;

    // The log category of every line.
    static constexpr const char* logCategory = "upload";

private:
    struct Parts;
    std::shared_ptr<const Parts> parts_;
};

} // namespace quorvel
