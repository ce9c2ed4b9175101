#include "app/EngineServices.h"

#include "app/EngineBridge.h"
#include "app/FolderWatchService.h"
#include "app/UIThreadService.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "transfer/CncFileUploader.h"

#include <atomic>

namespace quorvel {

namespace {

class BridgedDiscoverer final : public MachineDiscovering {
public:
    BridgedDiscoverer(std::shared_ptr<EngineBridge> bridge, quint16 port)
        : bridge_(std::move(bridge)), discoverer_(bridge_->network().context(), port)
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
    std::shared_ptr<EngineBridge> bridge_;
    LANMachineDiscoverer discoverer_;
};

class BridgedConnector final : public MachineConnecting {
public:
    explicit BridgedConnector(std::shared_ptr<EngineBridge> bridge) : bridge_(std::move(bridge)) { }

    [[nodiscard]] TaskHandlePtr checkConnection(
        const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override
    {
        return bridge_->run([&](const EngineBridge::Relay&) { return connector_.check(machine); }, std::move(onEnd));
    }

private:
    std::shared_ptr<EngineBridge> bridge_;
    NetworkMachineConnector connector_;
};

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
    auto bridge = std::make_shared<EngineBridge>();
    // The network threads live as long as the bridge.
    std::shared_ptr<EngineNetwork> network(bridge, &bridge->network());
    EngineServices services;
    services.discoverer = std::make_unique<BridgedDiscoverer>(bridge, discoveryPort);
    services.connector = std::make_unique<BridgedConnector>(bridge);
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
