#include "support/FakeServices.h"

namespace quorvel::testing {

void ServiceLog::endPendingChecks(const std::exception_ptr& error)
{
    // Only those started before: an end may start a check of its own, which grows the list.
    const std::size_t started = checks.size();
    for (std::size_t index = 0; index < started; ++index) {
        const std::shared_ptr<ConnectionCheck> check = checks[index];
        if (!check->ended && !check->cancelled) {
            check->end(error);
        }
    }
}

EngineServices FakeServices::make() const
{
    EngineServices services;
    services.discoverer = std::make_unique<FakeDiscoverer>(log);
    services.connector = std::make_unique<FakeConnector>(log);
    services.uploader = std::make_unique<FakeUploader>(log);
    services.folderWatching = std::make_unique<FakeFolderWatching>(log);
    services.fileOpener = std::make_unique<FakeFileOpener>(log);
    return services;
}

} // namespace quorvel::testing
