#pragma once

#include "base/Logger.h"
#include "core/ModelServices.h"

#include <QtGlobal>

#include <memory>

namespace quorvel {

// The real services of the desktop program for the AppModel: the LAN discoverer, the connector,
// a factory of CncFileUploader, and the validation and preparation of chosen job files, all on
// network threads and file workers of their own and all delivering their callbacks on the UI
// thread; the folder watching runs on the UI thread itself. An upload of a file that was prepared
// and has not changed since starts its transfer at once. The threads stop when the last of the
// services is gone, once the operations cancelled by then have wound down.
struct EngineServices : ModelServices {
    // Call on the UI thread (the thread of the QCoreApplication), which gets every callback.
    [[nodiscard]] static EngineServices make(std::shared_ptr<Logger> logger, quint16 discoveryPort = 3333);
};

} // namespace quorvel
