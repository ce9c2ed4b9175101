#pragma once

#include "app/UIThreadDelivery.h"
#include "rules/WatchedFolderScan.h"
#include "values/FolderEntry.h"
#include "values/FolderWatchTimings.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace quorvel {

// Watches one folder on the UI thread and says when a job file in it is ready to be uploaded
// (WatchedFolderScan decides). The folder is listed on a worker thread, so that a slow network
// folder never holds up the windows: after each change notice, on a timer for folders whose
// changes go unnoticed, and when a settling file is due.
class FolderWatcher final : public QObject {
    Q_OBJECT

public:
    // Lists the folder at once; what it holds then is never reported.
    explicit FolderWatcher(QString folder, FolderWatchTimings timings = {}, QObject* parent = nullptr);
    ~FolderWatcher() override;

    [[nodiscard]] const QString& folder() const { return folder_; }
    // Whether the last listing worked. Until the first one that works, nothing is watched: the
    // first listing that works is what the folder held at the start.
    [[nodiscard]] bool isReadable() const { return readable_; }

signals:
    // Once, when the first listing that works has been taken in.
    void watching();
    // The absolute path of a job file that appeared or was replaced and has settled.
    void fileReady(const QString& path);
    void readableChanged(bool readable);

private:
    void requestListing();
    void takeListing(WatchedFolderScan::TimePoint listedAt, const std::optional<QList<FolderEntry>>& entries);
    void scheduleSettleCheck();
    void setReadable(bool readable);

    QString folder_;
    FolderWatchTimings timings_;
    QFileSystemWatcher notices_;
    QTimer rescanTimer_;
    QTimer settleTimer_;
    UIThreadDelivery delivery_;
    std::optional<WatchedFolderScan> scan_;
    bool readable_ = true;
    bool listing_ = false;
    bool listAgain_ = false;
};

} // namespace quorvel
