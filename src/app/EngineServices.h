#pragma once

#include "app/EngineBridge.h"
#include "base/Logger.h"
#include "core/ModelServices.h"
#include "transfer/JobFilePool.h"
#include "transfer/UploadTimings.h"

#include <QtGlobal>

#include <memory>

namespace quorvel {

// The real services of the desktop program for the AppModel: the LAN discoverer, the connector,
// the uploader with the preparation of chosen job files, their validation, the reading of their
// contents and the watched folder, all running on the network threads and the file workers
// through one EngineBridge, which delivers every callback on the UI thread. An upload of a file that was prepared and
// has not changed since starts its transfer at once. The threads stop when the last of the services and their handles
// is gone, once the operations cancelled by then have wound down.
struct EngineServices : ModelServices {
    // Call on the UI thread (the thread of the QCoreApplication), which gets every callback.
    [[nodiscard]] static EngineServices make(std::shared_ptr<Logger> logger, quint16 discoveryPort = 3333);

    // The inspector of make(): reads the chosen files on the bridge's inspection worker.
    [[nodiscard]] static std::unique_ptr<JobFileInspecting> bridgedInspector(std::shared_ptr<EngineBridge> bridge);

    // The uploader of make() over a bridge, a file pool and timings of the caller's.
    [[nodiscard]] static std::unique_ptr<BatchUploading> bridgedUploader(std::shared_ptr<EngineBridge> bridge,
        std::shared_ptr<JobFilePool> files, std::shared_ptr<Logger> logger, UploadTimings timings);
};

} // namespace quorvel
