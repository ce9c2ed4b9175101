#pragma once

#include "rules/BatchUploading.h"
#include "values/FolderWatching.h"
#include "values/JobFileOpening.h"
#include "values/JobFilePreparing.h"
#include "values/MachineConnecting.h"
#include "values/MachineDiscovering.h"

#include <memory>

namespace quorvel {

// What the model is built over, every callback delivered on the UI thread. The folder watching and
// the preparer may be missing: then no folder is watched and no file is prepared ahead.
struct ModelServices {
    std::unique_ptr<MachineDiscovering> discoverer;
    std::unique_ptr<MachineConnecting> connector;
    std::unique_ptr<BatchUploading> uploader;
    std::unique_ptr<FolderWatching> folderWatching;
    std::unique_ptr<JobFilePreparing> preparer;
    std::unique_ptr<JobFileOpening> fileOpener;
};

} // namespace quorvel
