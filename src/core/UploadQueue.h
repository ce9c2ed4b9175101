#pragma once

#include "core/AppPersistence.h"
#include "core/MachineDirectory.h"
#include "core/MachineTransfer.h"
#include "core/UploadHistory.h"
#include "core/WatchedFolderFeed.h"
#include "rules/BatchUploading.h"
#include "rules/UploadBatch.h"
#include "values/FolderWatching.h"
#include "values/JobFile.h"
#include "values/JobFileOpening.h"
#include "values/JobFilePreparing.h"
#include "values/TaskHandle.h"
#include "values/TransferProgress.h"
#include "values/UploadNotice.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The files the user chose and their uploads to the selected machine of the directory, or to
// several machines at once: the chosen files (validated off the UI thread and prepared ahead), the
// recent files, the batches of several files, the watched folder's files, the upload records and
// the duplicate rule over them. Lives on the UI thread.
class UploadQueue final : public QObject {
    Q_OBJECT

public:
    using Clock = UploadHistory::Clock;

    static constexpr int recentFileLimit = 8;

    struct Services {
        std::unique_ptr<BatchUploading> uploader;
        std::unique_ptr<JobFileOpening> fileOpener;
        // Either may be missing: then nothing is prepared ahead, or no folder is watched.
        std::unique_ptr<JobFilePreparing> preparer;
        std::unique_ptr<FolderWatching> folderWatching;
    };

    // Reads the stored recent files, dropping those that no longer exist, and starts watching the
    // stored folder when its switch is on. clock gives "now" for upload records and the duplicate
    // window.
    UploadQueue(MachineDirectory& machines, Services services, AppPersistence& persistence, Clock clock,
        QObject* parent = nullptr);
    ~UploadQueue() override;

    [[nodiscard]] const std::optional<JobFile>& selectedFile() const { return selectedFile_; }
    [[nodiscard]] const QList<JobFile>& selectedFiles() const { return selectedFiles_; }
    [[nodiscard]] const QList<JobFile>& recentFiles() const { return recentFiles_; }
    [[nodiscard]] const std::optional<TransferProgress>& progress() const { return progress_; }
    [[nodiscard]] bool isUploading() const { return isUploading_; }
    [[nodiscard]] const std::optional<QString>& uploadFailure() const { return uploadFailure_; }
    [[nodiscard]] const std::optional<JobFile>& transferFile() const { return transferFile_; }
    [[nodiscard]] const std::optional<Machine>& transferMachine() const { return transferMachine_; }
    [[nodiscard]] qsizetype transferFileNumber() const;
    [[nodiscard]] qsizetype transferFileCount() const;
    [[nodiscard]] const std::optional<QString>& transferNote() const { return transferNote_; }
    [[nodiscard]] const WatchedFolderFeed& watchedFolder() const { return *feed_; }
    [[nodiscard]] WatchedFolderFeed& watchedFolder() { return *feed_; }

    // The machines the selected files go to: the selected machine and the other listed machines
    // chosen with it, in the list's order, each as the list shows it now.
    [[nodiscard]] QList<Machine> destinations() const;
    // Chooses the machines besides the selected one (which is always a destination); only listed
    // machines count.
    void setDestinations(const QList<Machine>& machines);

    // The machines of the running or last upload, one transfer each, in the order they started.
    [[nodiscard]] qsizetype transferCount() const { return static_cast<qsizetype>(transfers_.size()); }
    [[nodiscard]] const MachineTransfer& transfer(qsizetype index) const { return *transfers_.at(index); }
    // Stops the one machine's transfer; the others go on.
    void cancelTransfer(qsizetype index);
    // Some machine of the last upload did not get all its files, and no upload runs.
    [[nodiscard]] bool hasRest() const;
    // Sends each such machine the files it did not get, all machines at once.
    void sendRest();

    // Validates the locations off the UI thread, then chooses the job files among them (the same
    // file given twice goes once) and reports the others. Refused while an upload runs; a newer
    // call replaces one whose files are still being read.
    void openFiles(const QList<QUrl>& locations);
    void chooseFile(const JobFile& file);
    void chooseFiles(const QList<JobFile>& files);
    [[nodiscard]] bool isRecentDuplicate() const;
    [[nodiscard]] bool isRecentDuplicate(const JobFile& file) const;
    // A selected file went to the machine within the last 86400 s.
    [[nodiscard]] bool isRecentDuplicateFor(const Machine& machine) const;
    // A machine and files are selected, no upload runs, and a recent duplicate is confirmed.
    [[nodiscard]] bool mayUpload(bool duplicateConfirmed) const;
    // The selected files to the selected machine; call when mayUpload.
    void uploadSelected();
    void cancelUpload();
    void setFolderWatch(const QString& folder, bool on);

signals:
    // The selected file, or the list of the files chosen together, changed.
    void selectedFileChanged();
    void recentFilesChanged();
    // The opener's answer, once the files it names were chosen or refused.
    void filesOpened(const QList<quorvel::OpenedLocation>& opened);
    void progressChanged();
    void isUploadingChanged();
    void uploadFailureChanged();
    void transferSubjectChanged();
    void transferNoteChanged();
    // A transfer of transfers() changed: its progress, its file or its end; or a new set began.
    void transfersChanged();
    void destinationsChanged();
    void watchedFolderChanged();
    void uploadsEnded(const quorvel::UploadOutcome& outcome);
    // A failure for the alert; nothing clears the alert.
    void errorReported(const std::optional<QString>& message);

private:
    // Where the files of an upload came from: a file chosen alone is a recent file already.
    enum class UploadSource { chosenFile, chosenFiles, watchedFolder };
    void takeOpenedFiles(const QList<OpenedLocation>& opened);
    void chooseOpenedFiles(const QList<OpenedLocation>& opened);
    void startUpload(QList<UploadBatch> batches, UploadSource source);
    void waitForWatchedMachine(MachineTransfer& transfer);
    // The lead transfer's current file on the transfer card.
    void showCurrentFile();
    void showProgress(MachineTransfer& transfer, const std::optional<TransferProgress>& progress);
    void finishFile(MachineTransfer& transfer, const BatchFileEnd& end);
    void finishBatch(MachineTransfer& transfer, const BatchEnd& end);
    // Sets the transfer's end, its account and its last progress.
    void endTransfer(MachineTransfer& transfer, const BatchEnd& end);
    void endUploads();
    void recordUpload(const JobFile& file, const Machine& machine);
    void addRecentFile(const JobFile& file);
    void startWatchedUpload(const JobFile& file, const Machine& machine);
    [[nodiscard]] bool isLead(const MachineTransfer& transfer) const;
    [[nodiscard]] static TransferProgress cancelledProgress(const MachineTransfer& transfer);

    void setSelectedFile(const std::optional<JobFile>& file);
    void setRecentFiles(const QList<JobFile>& files);
    void setProgress(const std::optional<TransferProgress>& progress);
    void setUploading(bool uploading);
    void setUploadFailure(const std::optional<QString>& failure);
    void setTransferNote(const std::optional<QString>& note);

    MachineDirectory& machines_;
    std::unique_ptr<BatchUploading> uploader_;
    std::unique_ptr<JobFileOpening> fileOpener_;
    std::unique_ptr<JobFilePreparing> preparer_;
    AppPersistence& persistence_;
    UploadHistory history_;

    std::optional<JobFile> selectedFile_;
    QList<JobFile> selectedFiles_;
    QList<JobFile> recentFiles_;
    std::optional<TransferProgress> progress_;
    bool isUploading_ = false;
    std::optional<QString> uploadFailure_;
    std::optional<JobFile> transferFile_;
    std::optional<Machine> transferMachine_;
    // The first is the lead: the card's one-machine fields above follow it.
    std::vector<std::unique_ptr<MachineTransfer>> transfers_;
    UploadSource batchSource_ = UploadSource::chosenFile;
    std::optional<QString> transferNote_;
    // The ids of the machines chosen besides the selected one.
    QStringList destinationIDs_;

    std::unique_ptr<WatchedFolderFeed> feed_;
    TaskHandlePtr openTask_;
    TaskHandlePtr preparationTask_;
};

} // namespace quorvel
