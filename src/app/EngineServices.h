#pragma once

#include "base/Logger.h"
#include "core/FileUploading.h"
#include "core/FolderWatching.h"
#include "core/MachineConnecting.h"
#include "core/MachineDiscovering.h"

#include <QtGlobal>

#include <memory>

namespace quorvel {

// The real services of the desktop program for the AppModel: the LAN discoverer, the connector
// and a factory of CncFileUploader, all on one network thread of their own and all delivering
// their callbacks on the UI thread. The network thread stops when the last of the three is gone,
// once the operations cancelled by then have wound down.
struct EngineServices {
    std::unique_ptr<MachineDiscovering> discoverer;
    std::unique_ptr<MachineConnecting> connector;
    UploaderFactory makeUploader;
    // The watched folder's, on the UI thread itself.
    std::unique_ptr<FolderWatching> folderWatching;

    // Call on the UI thread (the thread of the QCoreApplication), which gets every callback.
    [[nodiscard]] static EngineServices make(std::shared_ptr<Logger> logger, quint16 discoveryPort = 3333);
};

} // namespace quorvel
