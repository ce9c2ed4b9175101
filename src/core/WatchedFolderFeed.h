#pragma once

#include "core/AppPersistence.h"
#include "core/MachineDirectory.h"
#include "core/UploadHistory.h"
#include "rules/WatchedFileQueue.h"
#include "values/FolderWatching.h"
#include "values/TaskHandle.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The watched folder of the upload queue: the stored folder, switch and machine, the watch over
// the folder and the job files taken from it, which go to the folder's own machine (whatever is
// selected) one at a time, waiting while none is chosen or another upload runs. A file whose
// machine did not take the connection waits for it: the machine is checked every retry interval
// and the file goes once it answers, until the stored retry limit has passed. Lives on the UI
// thread.
class WatchedFolderFeed final : public QObject {
    Q_OBJECT

public:
    // Starts watching when the stored switch is on. Without a service no folder is watched.
    WatchedFolderFeed(std::unique_ptr<FolderWatching> watching, AppPersistence& persistence, MachineDirectory& machines,
        const UploadHistory& history, std::function<bool()> uploadRunning, QObject* parent = nullptr);
    ~WatchedFolderFeed() override;

    // Stores the folder and the switch and watches accordingly.
    void setFolderWatch(const QString& folder, bool on);
    // Stores the machine the folder's files go to.
    void setMachine(const std::optional<Machine>& machine);
    // Stores the settle time (the watch takes it at once) and the retry limit.
    void setTimes(std::chrono::seconds settleTime, std::chrono::minutes retryLimit);
    // The folder being watched; nothing while the switch is off.
    [[nodiscard]] const std::optional<QString>& folder() const { return folder_; }
    // The folder's machine as the list shows it now (name, status), or as stored when the list
    // does not hold it.
    [[nodiscard]] std::optional<Machine> machine() const;
    // The machine a file waits for because it did not take the connection.
    [[nodiscard]] const std::optional<Machine>& waitingFor() const { return waitingFor_; }
    // Whether the folder could be read when last looked at.
    [[nodiscard]] bool isReadable() const { return readable_; }
    // The name of the last file taken from it.
    [[nodiscard]] const std::optional<QString>& lastFile() const { return lastFile_; }
    [[nodiscard]] const QList<JobFile>& waiting() const { return queue_.waiting(); }
    // Releases the next waiting file when it may go now, on the next turn of the event loop
    // (outside the callback that made it possible).
    void releaseLater();
    // The file released last did not reach its machine, which did not take the connection: it
    // waits for the machine.
    void waitForMachine(const JobFile& file);

signals:
    // The folder, its machine, its last file, its waiting files or whether it can be read changed.
    void changed();
    // The file goes to the machine now.
    void fileReleased(const quorvel::JobFile& file, const quorvel::Machine& machine);
    // Why files of the folder were not taken or not sent, for the transfer card.
    void noteRaised(const QString& note);

private:
    void restart();
    void take(const QString& path);
    void release();
    void checkMachine();
    void machineChecked(const std::exception_ptr& error);
    void stopWaiting();
    [[nodiscard]] static QString resentNote(const JobFile& file);

    std::unique_ptr<FolderWatching> watching_;
    AppPersistence& persistence_;
    MachineDirectory& machines_;
    const UploadHistory& history_;
    std::function<bool()> uploadRunning_;
    std::optional<QString> folder_;
    std::optional<QString> lastFile_;
    WatchedFileQueue queue_;
    bool releaseScheduled_ = false;
    bool readable_ = true;
    // The file released last, and when: a version of it changed after that was not all sent.
    std::optional<JobFile> sent_;
    QDateTime sentAt_;
    QDateTime sentEndedAt_;
    // The path of the file that waits to go again because it changed while it was sent.
    std::optional<QString> resent_;
    // What the waits found of a machine the list does not hold.
    std::optional<ConnectionStatus> seenStatus_;
    std::optional<Machine> waitingFor_;
    QDateTime waitingSince_;
    QTimer retryTimer_;
    TaskHandlePtr check_;
    TaskHandlePtr watch_;
};

} // namespace quorvel
