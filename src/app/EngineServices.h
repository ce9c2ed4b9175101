#pragma once

#include "base/Logger.h"
#include "values/FileUploading.h"
#include "values/FolderWatching.h"
#include "values/JobFilePreparing.h"
#include "values/MachineConnecting.h"
#include "values/MachineDiscovering.h"

#include <QtGlobal>

#include <memory>

namespace quorvel {

// The real services of the desktop program for the AppModel: the LAN discoverer, the connector,
// a factory of CallbackFileUploader and the preparation of chosen job files, all on network threads
// and file workers of their own and all delivering their callbacks on the UI thread. An upload
// of a file that was prepared and has not changed since starts its transfer at once. The threads
// stop when the last of the four is gone, once the operations cancelled by then have wound down.
struct EngineServices {
    std::unique_ptr<MachineDiscovering> discoverer;
    std::unique_ptr<MachineConnecting> connector;
    UploaderFactory makeUploader;
    // The watched folder's, on the UI thread itself.
    std::unique_ptr<FolderWatching> folderWatching;
    std::unique_ptr<JobFilePreparing> preparer;

    // Call on the UI thread (the thread of the QCoreApplication), which gets every callback.
    [[nodiscard]] static EngineServices make(std::shared_ptr<Logger> logger, quint16 discoveryPort = 3333);
};

} // namespace quorvel
