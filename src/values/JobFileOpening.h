#pragma once

#include "values/JobFile.h"
#include "values/TaskHandle.h"

#include <QList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace quorvel {

// What one location turned out to be: a job file, or why it is none.
struct OpenedLocation {
    QUrl location;
    std::optional<JobFile> file;
    std::exception_ptr error;
};

// JobFile::fromLocation of each location, in order. Blocking: it reads the file system.
[[nodiscard]] QList<OpenedLocation> openLocations(const QList<QUrl>& locations);

// Validates the files the user chose or dropped away from the caller's thread, since reading a
// file's attributes may block (a network share, a sleeping disk). onOpened runs once with one
// entry per location, in order; never after the handle was cancelled or destroyed.
// The model is given the adapter that delivers onOpened on the UI thread.
class JobFileOpening {
public:
    virtual ~JobFileOpening() = default;
    [[nodiscard]] virtual TaskHandlePtr open(
        const QList<QUrl>& locations, std::function<void(QList<OpenedLocation>)> onOpened)
        = 0;
};

} // namespace quorvel
