#pragma once

#include "base/Logger.h"
#include "cli/ProgressBoard.h"
#include "link/NetworkThread.h"
#include "transfer/CallbackUploads.h"
#include "transfer/JobFilePool.h"
#include "transfer/UploadTimings.h"
#include "values/JobFile.h"
#include "values/Machine.h"

#include <QList>

#include <asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

// How one job file's upload to one machine ended.
struct MachineUploadResult {
    Machine machine;
    // Null when the machine has the whole file.
    std::exception_ptr error;
    qint64 bytesSent = 0;
    std::chrono::duration<double> elapsed{0};
};

// One job file to one or more machines at once: the uploads run on the network threads, their
// callbacks on the caller's io_context; onEnd gets every machine's result, in the order of the
// machines, once the last upload has ended. The files' workers read and digest the file once for
// all of them.
class UploadRound {
public:
    using Ended = std::function<void(const std::vector<MachineUploadResult>&)>;

    UploadRound(asio::io_context& context, NetworkThread& network, std::shared_ptr<JobFilePool> files,
        const JobFile& file, const QList<Machine>& machines, const UploadTimings& timings,
        std::shared_ptr<Logger> logger, bool showProgress, Ended onEnd);
    UploadRound(const UploadRound&) = delete;
    UploadRound& operator=(const UploadRound&) = delete;

    [[nodiscard]] const JobFile& file() const { return file_; }
    // The user's cancel: every upload stops and tells its machine; onEnd follows.
    void cancel();

private:
    void uploadEnded(std::size_t index, std::exception_ptr error);

    JobFile file_;
    ProgressBoard board_;
    Ended onEnd_;
    std::vector<MachineUploadResult> results_;
    std::vector<std::shared_ptr<CallbackFileUploader>> uploaders_;
    std::vector<TaskHandlePtr> tasks_;
    std::chrono::steady_clock::time_point started_;
    std::size_t running_ = 0;
};

} // namespace quorvel
