#include "app/EngineServices.h"

#include "app/EngineNetwork.h"
#include "app/FolderWatchService.h"
#include "app/UIThreadService.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "transfer/CncFileUploader.h"

#include <atomic>

namespace quorvel {

namespace {

// Validates chosen files on the job-file workers, where a slow disk holds up no window.
class WorkerFileOpener final : public JobFileOpening {
public:
    explicit WorkerFileOpener(std::shared_ptr<JobFileWorkers> files) : files_(std::move(files)) { }

    [[nodiscard]] TaskHandlePtr open(
        const QList<QUrl>& locations, std::function<void(QList<OpenedLocation>)> onOpened) override
    {
        auto wanted = std::make_shared<std::atomic<bool>>(true);
        files_->post([wanted, locations, onOpened = std::move(onOpened)] {
            if (wanted->load()) {
                onOpened(openLocations(locations));
            }
        });
        return std::make_unique<Withdrawal>(std::move(wanted));
    }

private:
    // Spares the workers a validation that nobody waits for any more.
    class Withdrawal final : public TaskHandle {
    public:
        explicit Withdrawal(std::shared_ptr<std::atomic<bool>> wanted) : wanted_(std::move(wanted)) { }
        ~Withdrawal() override { cancel(); }
        void cancel() override { wanted_->store(false); }

    private:
        std::shared_ptr<std::atomic<bool>> wanted_;
    };

    std::shared_ptr<JobFileWorkers> files_;
};

class UIThreadFileOpener final : public JobFileOpening, private UIThreadServiceCore<JobFileOpening> {
public:
    using UIThreadServiceCore::UIThreadServiceCore;

    [[nodiscard]] TaskHandlePtr open(
        const QList<QUrl>& locations, std::function<void(QList<OpenedLocation>)> onOpened) override
    {
        return deliver(
            [&locations](JobFileOpening& inner, auto onDone) { return inner.open(locations, std::move(onDone)); },
            std::move(onOpened));
    }
};

} // namespace

EngineServices EngineServices::make(std::shared_ptr<Logger> logger, quint16 discoveryPort)
{
    auto network = std::make_shared<EngineNetwork>();
    asio::io_context& context = network->context();
    EngineServices services;
    services.discoverer = std::make_unique<UIThreadService<MachineDiscovering>>(
        std::make_unique<LANMachineDiscoverer>(context, discoveryPort), network);
    services.connector = std::make_unique<UIThreadService<MachineConnecting>>(
        std::make_unique<NetworkMachineConnector>(context), network);
    services.makeUploader = [network, logger = std::move(logger)]() -> std::shared_ptr<FileUploading> {
        return std::make_shared<UIThreadService<FileUploading>>(
            std::make_shared<CncFileUploader>(network->nextContext(), network->files(), logger), network);
    };
    services.folderWatching = std::make_unique<FolderWatchService>();
    services.preparer = std::make_unique<UIThreadService<JobFilePreparing>>(network->files(), network);
    services.fileOpener
        = std::make_unique<UIThreadFileOpener>(std::make_shared<WorkerFileOpener>(network->files()), network);
    return services;
}

} // namespace quorvel
