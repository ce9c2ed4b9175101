#pragma once

#include "core/JobFileInspecting.h"
#include "rules/BatchUploading.h"
#include "values/FolderWatching.h"
#include "values/JobFileOpening.h"
#include "values/JobFilePreparing.h"
#include "values/MachineConnecting.h"
#include "values/MachineDiscovering.h"

#include <memory>

namespace quorvel {

// What the model is built over, every callback delivered on the UI thread. The folder watching,
// the preparer and the inspector may be missing: then no folder is watched, no file is prepared
// ahead and no file's content is read.
struct ModelServices {
    std::unique_ptr<MachineDiscovering> discoverer;
    std::unique_ptr<MachineConnecting> connector;
    std::unique_ptr<BatchUploading> uploader;
    std::unique_ptr<FolderWatching> folderWatching;
    std::unique_ptr<JobFilePreparing> preparer;
    std::unique_ptr<JobFileOpening> fileOpener;
    std::unique_ptr<JobFileInspecting> inspector;
};

} // namespace quorvel
