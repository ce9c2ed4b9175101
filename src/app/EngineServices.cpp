#include "app/EngineServices.h"

#include "app/EngineBridge.h"
#include "app/FolderWatchService.h"
#include "base/QuorvelError.h"
#include "batch/BatchRunner.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "transfer/CncFileUploader.h"
#include "transfer/JobFileInspector.h"
#include "transfer/JobFilePool.h"

namespace quorvel {

namespace {

// Each service runs its operations through the bridge; what an operation needs of the service
// it holds itself, so that the service may go first.
class BridgedService {
public:
    explicit BridgedService(std::shared_ptr<EngineBridge> bridge) : bridge_(std::move(bridge)) { }

protected:
    std::shared_ptr<EngineBridge> bridge_;
};

class BridgedDiscoverer final : public MachineDiscovering, BridgedService {
public:
    BridgedDiscoverer(std::shared_ptr<EngineBridge> bridge, quint16 port)
        : BridgedService(std::move(bridge)), discoverer_(bridge_->network().context(), port)
    { }

    [[nodiscard]] TaskHandlePtr discover(std::chrono::milliseconds duration,
        std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd) override
    {
        return bridge_->run(
            [&](const EngineBridge::Relay& relay) {
                return discoverer_.discover(duration, relay(std::move(onMachine)));
            },
            std::move(onEnd));
    }

private:
    LANMachineDiscoverer discoverer_;
};

class BridgedConnector final : public MachineConnecting, BridgedService {
public:
    using BridgedService::BridgedService;

    [[nodiscard]] TaskHandlePtr checkConnection(
        const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override
    {
        return bridge_->run([&](const EngineBridge::Relay&) { return connector_.check(machine); }, std::move(onEnd));
    }

private:
    NetworkMachineConnector connector_;
};

// A job file that shares nothing with the caller's: a QUrl keeps its shared count inside Qt,
// where the thread sanitizer cannot follow it to the network thread.
JobFile ownCopy(const JobFile& file)
{
    return JobFile{QUrl::fromLocalFile(file.url.toLocalFile()), file.size, file.modifiedAt};
}

asio::awaitable<void> upload(std::shared_ptr<const CncFileUploader> uploader, JobFile file, Machine machine,
    std::function<void(const TransferProgress&)> onProgress)
{
    co_await uploader->upload(std::move(file), std::move(machine), std::move(onProgress));
}

asio::awaitable<void> prepare(std::shared_ptr<const CncFileUploader> uploader, JobFile file)
{
    co_await uploader->prepare(std::move(file));
}

asio::awaitable<void> sendBatch(std::shared_ptr<const CncFileUploader> uploader, UploadBatch batch,
    BatchReports reports, std::function<void(const BatchEnd&)> onEnd)
{
    const UploadOne one
        = [uploader](JobFile file, Machine machine, std::function<void(const TransferProgress&)> onProgress) {
              return upload(uploader, std::move(file), std::move(machine), std::move(onProgress));
          };
    const BatchEnd end = co_await runBatch(std::move(batch), one, std::move(reports));
    onEnd(end);
}

// One uploader for the batches and the early preparation: a file prepared ahead is the one its
// upload finds.
class BridgedUploader final : public BatchUploading, public JobFilePreparing, BridgedService {
public:
    BridgedUploader(std::shared_ptr<EngineBridge> bridge, std::shared_ptr<JobFilePool> files,
        std::shared_ptr<Logger> logger, UploadTimings timings)
        : BridgedService(std::move(bridge)),
          uploader_(std::make_shared<const CncFileUploader>(std::move(files), std::move(logger), timings))
    { }

    [[nodiscard]] TaskHandlePtr upload(
        UploadBatch batch, BatchReports reports, std::function<void(const BatchEnd&)> onEnd) override
    {
        QList<JobFile> files;
        for (const JobFile& file : batch.files()) {
            files.append(ownCopy(file));
        }
        // The runner never throws; should it all the same, the model still learns of the end.
        auto failed = [onEnd, outcome = batch.outcome(UploadOutcome::End::failed)](const std::exception_ptr& error) {
            if (error) {
                onEnd(BatchEnd{outcome, 0, error});
            }
        };
        return bridge_->run(
            [&](const EngineBridge::Relay& relay) {
                return sendBatch(uploader_, UploadBatch(std::move(files), batch.machine()),
                    BatchReports{relay(std::move(reports.progress)), relay(std::move(reports.fileEnded))},
                    relay(std::move(onEnd)));
            },
            std::move(failed));
    }

    [[nodiscard]] TaskHandlePtr prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd) override
    {
        return bridge_->run(
            [&](const EngineBridge::Relay&) { return quorvel::prepare(uploader_, ownCopy(file)); }, std::move(onEnd));
    }

private:
    std::shared_ptr<const CncFileUploader> uploader_;
};

asio::awaitable<void> open(
    std::shared_ptr<JobFilePool> files, QList<QUrl> locations, std::function<void(QList<OpenedLocation>)> onOpened)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto work = [locations = std::move(locations)] { return openLocations(locations); };
    QList<OpenedLocation> opened = co_await runOnFilePool(std::move(files), std::move(work));
    onOpened(std::move(opened));
}

// Validates chosen files on the file pool, where a slow disk holds up no window.
class BridgedFileOpener final : public JobFileOpening, BridgedService {
public:
    using BridgedService::BridgedService;

    [[nodiscard]] TaskHandlePtr open(
        const QList<QUrl>& locations, std::function<void(QList<OpenedLocation>)> onOpened) override
    {
        return bridge_->run(
            [&](const EngineBridge::Relay& relay) {
                return quorvel::open(bridge_->network().files(), locations, relay(std::move(onOpened)));
            },
            [](const std::exception_ptr&) {});
    }
};

asio::awaitable<void> inspect(
    std::shared_ptr<JobFilePool> pool, QString path, std::function<void(const JobInspection&)> onInspected)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto work = [path = std::move(path)](const std::stop_token& stop) {
        // A file dropped while it waited for the worker is not opened at all.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        return JobFileInspector::inspect(path, stop);
    };
    const JobInspection inspection = co_await pool->run(std::move(work), asio::use_awaitable);
    onInspected(inspection);
}

// Reads chosen files for the sheet on the worker of their own. Cancelling the handle cancels the
// pool's wait, which asks the reading to stop before its next piece.
class BridgedInspector final : public JobFileInspecting, BridgedService {
public:
    using BridgedService::BridgedService;

    [[nodiscard]] TaskHandlePtr inspect(const JobFile& file, std::function<void(const JobInspection&)> onInspected,
        std::function<void(std::exception_ptr)> onEnd) override
    {
        return bridge_->run(
            [&](const EngineBridge::Relay& relay) {
                return quorvel::inspect(
                    bridge_->network().inspectionPool(), file.url.toLocalFile(), relay(std::move(onInspected)));
            },
            std::move(onEnd));
    }
};

} // namespace

std::unique_ptr<JobFileInspecting> EngineServices::bridgedInspector(std::shared_ptr<EngineBridge> bridge)
{
    return std::make_unique<BridgedInspector>(std::move(bridge));
}

std::unique_ptr<BatchUploading> EngineServices::bridgedUploader(std::shared_ptr<EngineBridge> bridge,
    std::shared_ptr<JobFilePool> files, std::shared_ptr<Logger> logger, UploadTimings timings)
{
    return std::make_unique<BridgedUploader>(std::move(bridge), std::move(files), std::move(logger), timings);
}

EngineServices EngineServices::make(std::shared_ptr<Logger> logger, quint16 discoveryPort)
{
    auto bridge = EngineBridge::make();
    EngineServices services;
    services.discoverer = std::make_unique<BridgedDiscoverer>(bridge, discoveryPort);
    services.connector = std::make_unique<BridgedConnector>(bridge);
    auto uploader
        = std::make_unique<BridgedUploader>(bridge, bridge->network().files(), std::move(logger), UploadTimings{});
    // One uploader: a file prepared ahead is the one its upload finds.
    services.preparer = std::make_unique<BridgedUploader>(*uploader);
    services.uploader = std::move(uploader);
    services.fileOpener = std::make_unique<BridgedFileOpener>(bridge);
    services.folderWatching = std::make_unique<FolderWatchService>(bridge);
    services.inspector = bridgedInspector(bridge);
    return services;
}

} // namespace quorvel
