#pragma once

#include "core/AppPersistence.h"
#include "core/MachineDirectory.h"
#include "core/UploadHistory.h"
#include "rules/WatchedFileQueue.h"
#include "values/FolderWatching.h"
#include "values/TaskHandle.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The watched folder of the upload queue: the stored folder and switch, the watch over it and the
// job files taken from it, which go to the selected machine one at a time, waiting while none is
// selected or another upload runs. Lives on the UI thread.
class WatchedFolderFeed final : public QObject {
    Q_OBJECT

public:
    // Starts watching when the stored switch is on. Without a service no folder is watched.
    WatchedFolderFeed(std::unique_ptr<FolderWatching> watching, AppPersistence& persistence,
        const MachineDirectory& machines, const UploadHistory& history, std::function<bool()> uploadRunning,
        QObject* parent = nullptr);
    ~WatchedFolderFeed() override;

    // Stores the folder and the switch and watches accordingly.
    void setFolderWatch(const QString& folder, bool on);
    // The folder being watched; nothing while the switch is off.
    [[nodiscard]] const std::optional<QString>& folder() const { return folder_; }
    // The name of the last file taken from it.
    [[nodiscard]] const std::optional<QString>& lastFile() const { return lastFile_; }
    [[nodiscard]] const QList<JobFile>& waiting() const { return queue_.waiting(); }
    // Releases the next waiting file when it may go now, on the next turn of the event loop
    // (outside the callback that made it possible).
    void releaseLater();

signals:
    // The folder, its last file or its waiting files changed.
    void changed();
    // The file goes to the machine now.
    void fileReleased(const quorvel::JobFile& file, const quorvel::Machine& machine);
    // Why files of the folder were not taken or not sent, for the transfer card.
    void noteRaised(const QString& note);

private:
    void restart();
    void take(const QString& path);
    void release();

    std::unique_ptr<FolderWatching> watching_;
    AppPersistence& persistence_;
    const MachineDirectory& machines_;
    const UploadHistory& history_;
    std::function<bool()> uploadRunning_;
    std::optional<QString> folder_;
    std::optional<QString> lastFile_;
    WatchedFileQueue queue_;
    bool releaseScheduled_ = false;
    TaskHandlePtr watch_;
};

} // namespace quorvel
