#include "cli/UploadAwaitable.h"

#include "transfer/CncFileUploader.h"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace quorvel {

namespace {

// The caller's handler while its work runs on another thread: it keeps the caller's io_context
// from running out of work, and completes on the caller's executor.
template <typename Handler> class Pending {
public:
    using Executor = asio::associated_executor_t<Handler>;

    explicit Pending(Handler&& handler)
        : handler_(std::move(handler)), executor_(asio::get_associated_executor(handler_)), work_(executor_)
    { }

    [[nodiscard]] const Executor& executor() const { return executor_; }
    [[nodiscard]] asio::associated_cancellation_slot_t<Handler> slot() const
    {
        return asio::get_associated_cancellation_slot(handler_);
    }

    // Any thread: completes the handler on the caller's executor, after `before` ran there.
    template <typename Result, typename Before>
    static void complete(std::shared_ptr<Pending> pending, Result result, Before before)
    {
        const Executor executor = pending->executor_;
        asio::post(executor, [pending = std::move(pending), result = std::move(result), before]() mutable {
            pending->slot().clear();
            before();
            Handler handler = std::move(pending->handler_);
            pending->work_.reset();
            std::move(handler)(std::move(result));
        });
    }

private:
    Handler handler_;
    Executor executor_;
    asio::executor_work_guard<Executor> work_;
};

} // namespace

UploadOne uploadOnNetworkThreads(NetworkThread& network, std::shared_ptr<JobFileWorkers> files,
    std::shared_ptr<Logger> logger, UploadTimings timings)
{
    return [&network, files, logger, timings](
               JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) {
        auto start = [&network, files, logger, timings, file, machine, onProgress](auto handler) {
            const auto pending = std::make_shared<Pending<decltype(handler)>>(std::move(handler));
            const auto uploader = std::make_shared<CncFileUploader>(network.nextContext(), files, logger, timings);
            // The handle lives until the end is back on the caller's executor.
            auto task = std::make_shared<TaskHandlePtr>();
            *task = uploader->upload(
                file, machine,
                [executor = pending->executor(), onProgress](const TransferProgress& progress) {
                    asio::post(executor, [onProgress, progress] { onProgress(progress); });
                },
                [pending, task](std::exception_ptr error) {
                    Pending<decltype(handler)>::complete(pending, std::move(error), [task] { task->reset(); });
                });
            if (auto slot = pending->slot(); slot.is_connected()) {
                slot.assign([uploader](asio::cancellation_type) { uploader->cancel(); });
            }
        };
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
            std::move(start), asio::use_awaitable);
    };
}

std::function<asio::awaitable<FolderListingResult>(FolderLister)> onFileWorkers(std::shared_ptr<JobFileWorkers> files)
{
    return [files](FolderLister list) {
        auto start = [files, list](auto handler) {
            auto pending = std::make_shared<Pending<decltype(handler)>>(std::move(handler));
            files->post([pending, list] { Pending<decltype(handler)>::complete(pending, list(), [] {}); });
        };
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(FolderListingResult)>(
            std::move(start), asio::use_awaitable);
    };
}

} // namespace quorvel
