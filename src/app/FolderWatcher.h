#pragma once

#include "app/EngineBridge.h"
#include "batch/FolderWatchLoop.h"
#include "values/FolderWatchTimings.h"
#include "values/TaskHandle.h"

#include <asio/any_io_executor.hpp>

#include <QObject>
#include <QString>

#include <memory>

namespace quorvel {

// Watches one folder for the windows and says when a job file in it is ready to be uploaded. The
// folder-watch loop runs on the network threads with the folder's change notices and lists the
// folder on the file pool, so that a slow network folder never holds up the windows.
class FolderWatcher final : public QObject {
    Q_OBJECT

public:
    // Lists the folder at once; what it holds then is never reported.
    FolderWatcher(EngineBridge& bridge, QString folder, FolderWatchTimings timings = {}, QObject* parent = nullptr);
    ~FolderWatcher() override;

    [[nodiscard]] const QString& folder() const { return folder_; }
    // Whether the last listing worked. Until the first one that works, nothing is watched: the
    // first listing that works is what the folder held at the start.
    [[nodiscard]] bool isReadable() const { return readable_; }
    // From now on, for the files settling too.
    void setSettleTime(std::chrono::milliseconds time);

signals:
    // Once, when the first listing that works has been taken in.
    void watching();
    // The absolute path of a job file that appeared or was replaced and has settled.
    void fileReady(const QString& path);
    void readableChanged(bool readable);

private:
    void listed(bool readable);

    QString folder_;
    bool readable_ = true;
    std::shared_ptr<FolderWatchLoop> loop_;
    asio::any_io_executor executor_;
    TaskHandlePtr run_;
};

} // namespace quorvel
