/*
 * Runs the engine's batch runner over uploads that the test ends, without a network or a second
 * thread. upload() spawns a coroutine on the uploader's own context, and runBatch awaits one
 * PendingUpload for a file, which records a FakeUpload in the log. When the test ends that
 * FakeUpload, complete() posts the runner's handler and pumps the context, so the runner goes on
 * inside the test's call. The handle, the reports and the coroutine share one FakeBatch, whose
 * detached flag silences the reports and whose signal carries a cancel to the awaited upload.
 */
#include "support/FakeServices.h"

#include "batch/BatchRunner.h"
#include "values/UploadError.h"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

namespace quorvel::testing {

void ServiceLog::endPendingChecks(const std::exception_ptr& error)
{
    // Only those started before: an end may start a check of its own, which grows the list.
    const std::size_t started = checks.size();
    for (std::size_t index = 0; index < started; ++index) {
        // A copy of the pointer, since an end that starts a check may make the vector move its
        // elements. With three checks of which the second is cancelled, the first and third end; a
        // fourth added meanwhile stays pending.
        const std::shared_ptr<ConnectionCheck> check = checks[index];
        if (!check->ended && !check->cancelled) {
            check->end(error);
        }
    }
}

FakeUpload& ServiceLog::newestUploadTo(const QString& machine) const
{
    // From the back, so that a retry to the same machine is found before the earlier upload.
    for (auto upload = uploads.rbegin(); upload != uploads.rend(); ++upload) {
        if ((*upload)->machine.id() == machine || (*upload)->machine.name == machine) {
            return **upload;
        }
    }
    // A non-fatal failure: the test is marked failed but the function goes on, as it has to return
    // a reference.
    ADD_FAILURE() << "no upload to " << machine.toStdString();
    return *uploads.back();
}

struct FakeBatchUploader::Pump {
    asio::io_context context;
    bool running = false;

    // Runs what is ready, unless a pump further up the caller's stack does so already.
    void run()
    {
        // A handler run by poll() can complete another upload and come back here. The outer poll()
        // then picks up what was posted, so handlers do not nest.
        if (running) {
            return;
        }
        running = true;
        // A context that ran out of work counts as stopped, and poll() would do nothing without
        // this restart.
        context.restart();
        context.poll();
        running = false;
    }
};

namespace {

// One batch as the fakes see it.
struct FakeBatch {
    std::shared_ptr<FakeBatchUploader::Pump> pump;
    // Weak: the log holds the uploads, whose ends lead back here.
    std::weak_ptr<ServiceLog> log;
    // Its slot is bound to the batch's coroutine, which holds this batch and so keeps the signal
    // alive while it runs.
    asio::cancellation_signal signal;
    // The handle is gone: nothing more is reported.
    bool detached = false;
    bool started = false;
};

// One file's upload through the fake uploads, as the runner awaits it.
template <typename Handler> struct PendingUpload : std::enable_shared_from_this<PendingUpload<Handler>> {
    PendingUpload(Handler handler, std::shared_ptr<FakeBatch> batch)
        : handler(std::move(handler)), batch(std::move(batch))
    { }

    void start(const JobFile& file, const Machine& machine, std::function<void(const TransferProgress&)> onProgress)
    {
        // A cancel may come while the start still waits in the event loop; such a file never
        // reaches the log.
        if (done) {
            return;
        }
        upload = std::make_shared<FakeUpload>();
        upload->file = file;
        upload->machine = machine;
        upload->onProgress = std::move(onProgress);
        // The upload and this object now own each other until complete() resets the upload.
        upload->onEnd
            = [self = this->shared_from_this()](std::exception_ptr error) { self->complete(std::move(error)); };
        if (const std::shared_ptr<ServiceLog> log = batch->log.lock()) {
            log->uploads.push_back(upload);
        }
    }

    void cancel()
    {
        if (!upload) {
            // Cancelled before it began: as the engine's uploader ends then.
            complete(std::make_exception_ptr(UploadError::cancelled()));
        } else if (batch->detached) {
            // Set before complete() lets go of the upload, so that a later progress() or end()
            // from the test calls nothing.
            upload->cancelled = true;
            complete(std::make_exception_ptr(UploadError::cancelled()));
        } else {
            // A user's cancel is only counted: the runner keeps waiting until the test ends the
            // upload, with whatever outcome it picks.
            ++upload->userCancels;
        }
    }

    void complete(std::exception_ptr error)
    {
        // The handler may be called once only. A late cancel also lands here, as the upload is
        // null by then, and must return before the batch, null as well, is used.
        if (std::exchange(done, true)) {
            return;
        }
        // The upload's end keeps this alive until it has come, and the log keeps the upload: once
        // ended, this holds neither it nor the batch any more.
        upload.reset();
        // Copied first, because the pump is still needed after the batch is released.
        const std::shared_ptr<FakeBatchUploader::Pump> pump = batch->pump;
        batch.reset();
        asio::get_associated_cancellation_slot(handler).clear();
        // Posted instead of called, so that the runner resumes from the pump and not in the middle
        // of a cancel or of an end.
        asio::post(pump->context,
            [handler = std::move(handler), error = std::move(error)]() mutable { std::move(handler)(error); });
        pump->run();
    }

    Handler handler;
    std::shared_ptr<FakeBatch> batch;
    std::shared_ptr<FakeUpload> upload;
    bool done = false;
};

UploadOne fakeUploads(const std::shared_ptr<FakeBatch>& batch)
{
    return [batch](JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) {
        auto initiate = [batch, file = std::move(file), machine = std::move(machine),
                            onProgress = std::move(onProgress)](auto handler) mutable {
            using Pending = PendingUpload<decltype(handler)>;
            auto pending = std::make_shared<Pending>(std::move(handler), batch);
            // Read from the stored handler, as the local one has been moved from.
            auto slot = asio::get_associated_cancellation_slot(pending->handler);
            if (slot.is_connected()) {
                // Weak, so that the slot alone does not keep a finished upload alive.
                slot.assign([weak = std::weak_ptr<Pending>(pending)](asio::cancellation_type) {
                    if (const auto self = weak.lock()) {
                        self->cancel();
                    }
                });
            }
            auto start = [pending, file, machine, onProgress] { pending->start(file, machine, onProgress); };
            if (!std::exchange(batch->started, true)) {
                start();
            } else {
                // Needs a QCoreApplication and a running event loop. The queued functor holds the
                // pending upload until then.
                QMetaObject::invokeMethod(QCoreApplication::instance(), start, Qt::QueuedConnection);
            }
        };
        // A non-null exception_ptr is thrown from the runner's co_await; null lets it return
        // normally.
        return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
            std::move(initiate), asio::use_awaitable);
    };
}

class FakeBatchHandle final : public TaskHandle {
public:
    explicit FakeBatchHandle(std::shared_ptr<FakeBatch> batch) : batch_(std::move(batch)) { }
    FakeBatchHandle(const FakeBatchHandle&) = delete;
    FakeBatchHandle& operator=(const FakeBatchHandle&) = delete;
    ~FakeBatchHandle() override
    {
        // Must come before cancel(): with the flag unset, the upload would count a user's cancel
        // and the batch would go on waiting.
        batch_->detached = true;
        cancel();
    }

// Qt's keyword `emit` would swallow the signal's member of that name.
#pragma push_macro("emit")
#undef emit
    void cancel() override
    {
        batch_->signal.emit(asio::cancellation_type::terminal);
        batch_->pump->run();
    }
#pragma pop_macro("emit")

private:
    std::shared_ptr<FakeBatch> batch_;
};

asio::awaitable<void> runFakeBatch(std::shared_ptr<FakeBatch> batch, UploadBatch files, BatchReports reports,
    std::function<void(const BatchEnd&)> onEnd)
{
    const BatchEnd end = co_await runBatch(std::move(files), fakeUploads(batch), std::move(reports));
    // Checked after the await, since the handle may go at any time while the batch runs.
    if (!batch->detached) {
        onEnd(end);
    }
}

} // namespace

FakeBatchUploader::FakeBatchUploader(std::shared_ptr<ServiceLog> log)
    : log_(std::move(log)), pump_(std::make_shared<Pump>())
{ }

FakeBatchUploader::~FakeBatchUploader() = default;

TaskHandlePtr FakeBatchUploader::upload(
    UploadBatch batch, BatchReports reports, std::function<void(const BatchEnd&)> onEnd)
{
    auto fake = std::make_shared<FakeBatch>();
    fake->pump = pump_;
    fake->log = log_;
    // Reports stop with the handle, as the bridge's do.
    BatchReports guarded{[fake, progress = std::move(reports.progress)](const TransferProgress& value) {
                             if (!fake->detached) {
                                 progress(value);
                             }
                         },
        [fake, fileEnded = std::move(reports.fileEnded)](const BatchFileEnd& end) {
            if (!fake->detached) {
                fileEnded(end);
            }
        }};
    // The completion handler is there to carry the cancellation slot; the batch's outcome travels
    // through onEnd.
    asio::co_spawn(pump_->context, runFakeBatch(fake, std::move(batch), std::move(guarded), std::move(onEnd)),
        asio::bind_cancellation_slot(fake->signal.slot(), [](const std::exception_ptr&) {}));
    auto handle = std::make_unique<FakeBatchHandle>(fake);
    // Reports made during this run can reach the caller before it holds the handle.
    pump_->run();
    return handle;
}

EngineServices FakeServices::make() const
{
    // All six fakes share ownership of the one log, so it lives as long as any of them.
    EngineServices services;
    services.discoverer = std::make_unique<FakeDiscoverer>(log);
    services.connector = std::make_unique<FakeConnector>(log);
    services.uploader = std::make_unique<FakeBatchUploader>(log);
    services.folderWatching = std::make_unique<FakeFolderWatching>(log);
    services.fileOpener = std::make_unique<FakeFileOpener>(log);
    services.inspector = std::make_unique<FakeInspector>(log);
    return services;
}

} // namespace quorvel::testing
