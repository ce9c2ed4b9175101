/*
 * Wraps the uploader in coroutines that the command can await on its own executor. One wrapper
 * moves the work to a network context and posts progress back; the other calls any such upload
 * again after a connection failure, with a pause between. The wrappers return closures that can be
 * called many times, so each call gets its own copies of what it needs.
 */
#include "cli/UploadAwaitable.h"

#include "base/Caught.h"
#include "values/ConnectionFailure.h"
#include "values/UploadError.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace quorvel {

namespace {

asio::awaitable<void> uploadOn(asio::io_context& context, std::shared_ptr<const CncFileUploader> uploader, JobFile file,
    Machine machine, std::function<void(const TransferProgress&)> onProgress)
{
    // Taken before the switch to the strand, where the executor would be another one.
    const asio::any_io_executor caller = co_await asio::this_coro::executor;
    // Posted before the upload's end, which follows them to the caller's executor.
    auto report = [caller, onProgress = std::move(onProgress)](const TransferProgress& progress) {
        asio::post(caller, [onProgress, progress] { onProgress(progress); });
    };
    // Awaiting the spawned upload passes its exception on to the caller, and the caller's
    // cancellation on to it.
    co_await asio::co_spawn(asio::make_strand(context),
        uploader->upload(std::move(file), std::move(machine), std::move(report)), asio::use_awaitable);
}

asio::awaitable<void> uploadRetrying(UploadOne upload, Retries retries, std::function<void(const RetryNotice&)> onRetry,
    JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress)
{
    for (int attempt = 1;; ++attempt) {
        // A coroutine cannot await inside a catch block, so the failure is kept and dealt with
        // after it.
        std::exception_ptr failure;
        try {
            // Not moved, since a further attempt needs the same values.
            co_await upload(file, machine, onProgress);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // With a count of 2, the first and second failures are tried again and the third is thrown
        // on: three attempts at most.
        if (attempt > retries.count || !caught<ConnectionFailure>(failure)) {
            std::rethrow_exception(failure);
        }
        onRetry(RetryNotice{file, machine, describeError(failure), attempt, retries.count, retries.wait});
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        asio::steady_timer pause(executor, retries.wait);
        // The tuple turns a cancelled wait into a value, which then leaves as the same kind of
        // error as a cancelled upload.
        const std::tuple<asio::error_code> waited
            = co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        if (std::get<0>(waited)) {
            throw UploadError::cancelled();
        }
    }
}

} // namespace

UploadOne retryingConnections(UploadOne upload, Retries retries, std::function<void(const RetryNotice&)> onRetry)
{
    if (retries.count == 0) {
        return upload;
    }
    return [upload = std::move(upload), retries, onRetry = std::move(onRetry)](
               JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) {
        return uploadRetrying(upload, retries, onRetry, std::move(file), std::move(machine), std::move(onProgress));
    };
}

UploadOne uploadOnNetworkThreads(NetworkThread& network, std::shared_ptr<const CncFileUploader> uploader)
{
    return [&network, uploader](
               JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) {
        // The context is chosen at each call, so an upload tried again asks for one anew.
        return uploadOn(network.nextContext(), uploader, std::move(file), std::move(machine), std::move(onProgress));
    };
}

std::function<asio::awaitable<FolderListingResult>(FolderLister)> onFilePool(std::shared_ptr<JobFilePool> files)
{
    return [files](FolderLister list) { return runOnFilePool(files, std::move(list)); };
}

} // namespace quorvel
