#pragma once

#include "values/TaskHandle.h"

#include <QString>

#include <functional>

namespace quorvel {

// Watches a folder for job files to upload: onReady gets the absolute path of each job file that
// appeared in it or was replaced after watching began, once it has stopped changing. What the
// folder held at the start is never reported. Calls back on the UI thread, never after the handle
// was cancelled or destroyed.
class FolderWatching {
public:
    virtual ~FolderWatching() = default;
    [[nodiscard]] virtual TaskHandlePtr watch(const QString& folder, std::function<void(const QString& path)> onReady)
        = 0;
};

} // namespace quorvel
