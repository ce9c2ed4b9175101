#include "app/EngineServices.h"

#include "app/EngineNetwork.h"
#include "app/FolderWatchService.h"
#include "app/UIThreadService.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "transfer/CallbackUploads.h"

namespace quorvel {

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
            std::make_shared<CallbackFileUploader>(network->nextContext(), network->files(), logger), network);
    };
    services.folderWatching = std::make_unique<FolderWatchService>();
    services.preparer = std::make_unique<UIThreadService<JobFilePreparing>>(
        std::make_shared<CallbackFilePreparer>(network->context(), network->files()), network);
    return services;
}

} // namespace quorvel
