/*
 * Sends one job file to several machines at once and gathers how each upload ended. The
 * constructor starts one uploader per machine on the network contexts, and their callbacks are
 * posted to the caller's context, which updates the board and the results there. One index ties a
 * machine's board row, result and uploader together. The end that brings the running count to zero
 * closes the board and reports.
 */
#include "cli/UploadRound.h"

#include <asio/post.hpp>

#include <unistd.h>

namespace quorvel {

namespace {

QStringList labelsOf(const QList<Machine>& machines)
{
    QStringList labels;
    for (const Machine& machine : machines) {
        labels << machine.id();
    }
    return labels;
}

} // namespace

UploadRound::UploadRound(asio::io_context& context, NetworkThread& network, std::shared_ptr<JobFilePool> files,
    const JobFile& file, const QList<Machine>& machines, const UploadTimings& timings, std::shared_ptr<Logger> logger,
    bool showProgress, Ended onEnd)
    : file_(file),
      board_(labelsOf(machines), showProgress && isatty(STDERR_FILENO) != 0),
      onEnd_(std::move(onEnd)),
      started_(std::chrono::steady_clock::now()),
      running_(static_cast<std::size_t>(machines.size()))
{
    // Filled before the first upload starts: growing the vector later could move the elements, and
    // upload() is handed a reference to one.
    for (const Machine& machine : machines) {
        results_.push_back(MachineUploadResult{machine, nullptr, 0, {}});
    }
    for (std::size_t index = 0; index < results_.size(); ++index) {
        auto uploader = std::make_shared<CallbackFileUploader>(network.nextContext(), files, logger, timings);
        uploaders_.push_back(uploader);
        tasks_.push_back(uploader->upload(
            file_, results_[index].machine,
            [this, &context, index](const TransferProgress& progress) {
                asio::post(context, [this, index, progress] {
                    results_[index].bytesSent = progress.bytesSent;
                    board_.update(static_cast<qsizetype>(index), progress);
                });
            },
            [this, &context, index](std::exception_ptr error) {
                asio::post(context, [this, index, error = std::move(error)] { uploadEnded(index, error); });
            }));
    }
}

void UploadRound::cancel()
{
    // Leaves running_ alone: each upload still counts down through its own end callback.
    for (const auto& uploader : uploaders_) {
        uploader->cancel();
    }
}

void UploadRound::uploadEnded(std::size_t index, std::exception_ptr error)
{
    MachineUploadResult& result = results_[index];
    result.error = std::move(error);
    result.elapsed = std::chrono::steady_clock::now() - started_;
    if (!result.error) {
        // The last progress seen may lie below the full size.
        result.bytesSent = file_.size;
    }
    // With three machines the count goes from 3 to 0 and the third end reports, so the list of
    // machines must not be empty.
    if (--running_ == 0) {
        board_.finish();
        onEnd_(results_);
    }
}

} // namespace quorvel
