#include "cli/UploadAwaitable.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace quorvel {

namespace {

asio::awaitable<void> uploadOn(asio::io_context& context, std::shared_ptr<const CncFileUploader> uploader, JobFile file,
    Machine machine, std::function<void(const TransferProgress&)> onProgress)
{
    const asio::any_io_executor caller = co_await asio::this_coro::executor;
    // Posted before the upload's end, which follows them to the caller's executor.
    auto report = [caller, onProgress = std::move(onProgress)](const TransferProgress& progress) {
        asio::post(caller, [onProgress, progress] { onProgress(progress); });
    };
    co_await asio::co_spawn(asio::make_strand(context),
        uploader->upload(std::move(file), std::move(machine), std::move(report)), asio::use_awaitable);
}

} // namespace

UploadOne uploadOnNetworkThreads(NetworkThread& network, std::shared_ptr<const CncFileUploader> uploader)
{
    return [&network, uploader](
               JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) {
        return uploadOn(network.nextContext(), uploader, std::move(file), std::move(machine), std::move(onProgress));
    };
}

std::function<asio::awaitable<FolderListingResult>(FolderLister)> onFilePool(std::shared_ptr<JobFilePool> files)
{
    return [files](FolderLister list) { return runOnFilePool(files, std::move(list)); };
}

} // namespace quorvel
