/*
 * Runs coroutine uploads and preparations for callers that use callbacks. Each call creates a
 * StrandTask on a new strand, hands it the coroutine and returns the resulting handle. The
 * uploader also keeps its latest task in running_, so that cancel() can reach it.
 */
#include "transfer/CallbackUploads.h"

#include <asio/strand.hpp>

namespace quorvel {

CallbackFileUploader::CallbackFileUploader(asio::io_context& context, std::shared_ptr<JobFilePool> files,
    std::shared_ptr<Logger> logger, UploadTimings timings)
    : context_(context), uploader_(std::move(files), std::move(logger), timings)
{ }

TaskHandlePtr CallbackFileUploader::upload(const JobFile& file, const Machine& machine,
    std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd)
{
    auto task = std::make_shared<StrandTask>(asio::make_strand(context_));
    {
        const std::scoped_lock guard(mutex_);
        // A later upload replaces this one without interrupting it; cancel() then reaches only the
        // newer.
        running_ = task;
    }
    auto progress = [task, onProgress = std::move(onProgress)](const TransferProgress& value) {
        task->deliver([&] {
            if (onProgress) {
                onProgress(value);
            }
        });
    };
    return StrandTask::spawn(task, uploader_.upload(file, machine, std::move(progress)), std::move(onEnd));
}

void CallbackFileUploader::cancel()
{
    std::shared_ptr<StrandTask> running;
    {
        const std::scoped_lock guard(mutex_);
        // Copied so that interrupt() runs without the lock held, and the task stays alive even if
        // running_ is replaced meanwhile.
        running = running_;
    }
    if (running) {
        running->interrupt();
    }
}

CallbackFilePreparer::CallbackFilePreparer(asio::io_context& context, std::shared_ptr<JobFilePool> files)
    : context_(context), files_(std::move(files))
{ }

TaskHandlePtr CallbackFilePreparer::prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd)
{
    auto task = std::make_shared<StrandTask>(asio::make_strand(context_));
    // Carries over only the local path of the URL; one that is no local file becomes empty.
    JobFile own{QUrl::fromLocalFile(file.url.toLocalFile()), file.size, file.modifiedAt};
    return StrandTask::spawn(task, files_->prepare(std::move(own)), std::move(onEnd));
}

} // namespace quorvel
