/*
 * Sends a batch's files in order through a supplied coroutine and turns the way each one ends into
 * a value. sendOne catches whatever the upload throws and stores it in a BatchFileEnd; runBatch
 * reports that end, then stops or advances the batch, with isCancelledUpload separating
 * cancellation from failure. The batch lives in runBatch's coroutine frame, so sendOne can hold
 * references to it across its waits.
 */
#include "batch/BatchRunner.h"

#include "base/QuorvelError.h"
#include "values/UploadError.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <system_error>

namespace quorvel {

namespace {

// One file through `upload`, timed, with the bytes the machine had been sent by its end.
asio::awaitable<BatchFileEnd> sendOne(
    const UploadOne& upload, const UploadBatch& batch, const std::function<void(const TransferProgress&)>& progress)
{
    BatchFileEnd end{batch.position(), batch.current(), nullptr, 0, {}};
    const auto started = std::chrono::steady_clock::now();
    try {
        // Named, not made inside the co_await expression, which GCC 12 mishandles.
        std::function<void(const TransferProgress&)> onProgress = [&end, &progress](const TransferProgress& value) {
            end.bytesSent = value.bytesSent;
            if (progress) {
                progress(value);
            }
        };
        co_await upload(end.file, batch.machine(), std::move(onProgress));
        // A finished upload counts as the whole file, even when the last progress value was lower
        // or none came.
        end.bytesSent = end.file.size;
    } catch (...) {
        end.error = std::current_exception();
    }
    end.elapsed = std::chrono::steady_clock::now() - started;
    co_return end;
}

} // namespace

bool isCancelledUpload(const std::exception_ptr& error)
{
    // std::rethrow_exception must not be given a null pointer.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const UploadError& uploadError) {
        return uploadError.kind() == UploadError::Kind::cancelled;
    } catch (const CancellationError&) {
        return true;
    } catch (const std::system_error& systemError) {
        // A wait that was cancelled before it began.
        return systemError.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

asio::awaitable<BatchEnd> runBatch(UploadBatch batch, UploadOne upload, BatchReports reports)
{
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    for (;;) {
        // Tested before each file because asio makes a co_await throw in a coroutine already
        // cancelled; here the batch ends with a value instead, at the position of the file not
        // started.
        if (cancellation.cancelled() != asio::cancellation_type::none) {
            co_return BatchEnd{batch.outcome(UploadOutcome::End::cancelled), batch.position(), nullptr};
        }
        const BatchFileEnd end = co_await sendOne(upload, batch, reports.progress);
        if (reports.fileEnded) {
            reports.fileEnded(end);
        }
        if (end.error) {
            const UploadOutcome outcome = isCancelledUpload(end.error)
                ? batch.outcome(UploadOutcome::End::cancelled)
                : batch.outcome(UploadOutcome::End::failed, describeError(end.error));
            // The error is handed on for a cancelled file too, not only for a failed one.
            co_return BatchEnd{outcome, end.index, end.error};
        }
        if (!batch.advance()) {
            co_return BatchEnd{batch.outcome(UploadOutcome::End::arrived), batch.count(), nullptr};
        }
    }
}

} // namespace quorvel
