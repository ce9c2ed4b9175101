#pragma once

#include "base/Logger.h"
#include "transfer/JobFileWorkers.h"
#include "transfer/UploadTimings.h"
#include "values/FileUploading.h"

#include <asio/io_context.hpp>

#include <memory>

namespace quorvel {

// Copies one job file into "/sd/gcodes/" of one machine over the machine's framed TCP protocol:
// has the file prepared (opened, checked and digested) by the file workers, or takes what they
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
// the digest of what it got. Make a fresh uploader for every upload.
//
//   NetworkThread network;                 // link/NetworkThread.h
//   auto files = std::make_shared<JobFileWorkers>();
//   auto uploader = std::make_shared<CncFileUploader>(network.context(), files, logger);
//   TaskHandlePtr task = uploader->upload(file, machine, onProgress, onEnd);
//
// Callbacks run on a thread of `context` (a network thread), one at a time: onProgress gets
// (preparing, 0, size, 0) first, then uploading values at least progressSpacing apart (the one
// that reaches the full size is never held back), (verifying, size, size, rate) once every chunk
// was sent, then (completed, size, size, 0); onEnd(nullptr) follows completed. On failure onEnd
// gets the error: UploadError (rejected, invalidResponse, cancelled, timedOut), JobFileError when
// the name is no longer acceptable, FileSystemError (naming the file) when it cannot be read, is
// no longer a regular file or changed during the upload (the machine is sent fileCancel once it
// knows of the file), ConnectionFailure when the machine refused, could not be reached or did not
// accept the connection within connectTimeout, CncPacketError (a truncated chunk request) or
// std::system_error from the transport once connected; describeError() gives its text. Log lines go to `logger` (not
// null) with the category "upload".
//
// Two ways to stop:
// - cancel() is the user's cancel, the one way in for the window and the terminal alike: whatever
//   the upload waits for ends at once (preparing the file, connecting, the capability answer, a
//   send, the pause, a request of the machine) and onEnd gets UploadError::cancelled(). The
//   machine is sent fileCancel (a failure of that send ignored) when the cancel comes after the
//   connection was made and before the upload command, or once the digest went out; a cancel
//   during the pause between command and digest ends the upload without it. Any thread, any
//   time; cancel() before upload() has no effect.
// - task->cancel() or destroying the handle means the consumer went away: the upload is
//   stopped the same way, and no callback starts after task->cancel() has returned (a callback
//   already running on the network thread finishes first; calling it from inside a callback is fine).
// Either way the uploader may be destroyed at any time; a running upload keeps what it needs.
class CncFileUploader final : public FileUploading {
public:
    static constexpr qsizetype chunkSize = 8192;

    // files: the workers that prepare and read the job file, shared with the other uploads.
    CncFileUploader(asio::io_context& context, std::shared_ptr<JobFileWorkers> files, std::shared_ptr<Logger> logger,
        UploadTimings timings = {});
    CncFileUploader(const CncFileUploader&) = delete;
    CncFileUploader& operator=(const CncFileUploader&) = delete;
    ~CncFileUploader() override;

    [[nodiscard]] TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress,
        std::function<void(std::exception_ptr)> onEnd) override;
    void cancel() override;

    // The log category of every line.
    static constexpr const char* logCategory = "upload";

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quorvel
