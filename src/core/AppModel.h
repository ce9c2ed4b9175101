#pragma once

#include "core/AppPersistence.h"
#include "rules/UploadBatch.h"
#include "rules/WatchedFileQueue.h"
#include "values/FileUploading.h"
#include "values/FolderWatching.h"
#include "values/JobFile.h"
#include "values/JobFilePreparing.h"
#include "values/Machine.h"
#include "values/MachineConnecting.h"
#include "values/MachineDiscovering.h"
#include "values/TaskHandle.h"
#include "values/TransferProgress.h"
#include "values/UploadNotice.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCollator>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

// The one observable object behind the main window and the confirmation sheet. Lives on the UI
// thread; every service callback reaches it there. When it goes away its tasks stop.
class AppModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quorvel::Machine> machines READ machines NOTIFY machinesChanged)
    Q_PROPERTY(std::optional<quorvel::Machine> selectedMachine READ selectedMachine NOTIFY selectedMachineChanged)
    Q_PROPERTY(std::optional<quorvel::JobFile> selectedFile READ selectedFile NOTIFY selectedFileChanged)
    Q_PROPERTY(QList<quorvel::JobFile> recentFiles READ recentFiles NOTIFY recentFilesChanged)
    Q_PROPERTY(std::optional<quorvel::TransferProgress> progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY isDiscoveringChanged)
    Q_PROPERTY(bool moreMachinesAnnounced READ moreMachinesAnnounced NOTIFY moreMachinesAnnouncedChanged)
    Q_PROPERTY(bool isCheckingConnection READ isCheckingConnection NOTIFY isCheckingConnectionChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showConfirmation READ showConfirmation WRITE setShowConfirmation NOTIFY showConfirmationChanged)
    Q_PROPERTY(std::optional<QString> uploadFailure READ uploadFailure NOTIFY uploadFailureChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int recentFileLimit = 8;
    static constexpr int uploadRecordLimit = 50;
    static constexpr qint64 duplicateWindowSeconds = uploadDuplicateWindowSeconds;
    static constexpr std::chrono::milliseconds discoveryDuration{3000};
    // A scan lists no more machines than this, however many announce themselves.
    static constexpr qsizetype machineLimit = 1000;
    // How long the connector waits for a machine, as the check's time-out text tells it.
    static constexpr int connectionCheckSeconds = 3;

    // Reads the stored selection and recent files (dropping files that no longer exist); starts
    // nothing. clock gives "now" for upload records and the duplicate window.
    AppModel(std::unique_ptr<MachineDiscovering> discoverer, std::unique_ptr<MachineConnecting> connector,
        UploaderFactory makeUploader, std::unique_ptr<AppPersistence> persistence,
        Clock clock = &QDateTime::currentDateTimeUtc, QObject* parent = nullptr);
    ~AppModel() override;

    [[nodiscard]] const QList<Machine>& machines() const { return machines_; }
    [[nodiscard]] const std::optional<Machine>& selectedMachine() const { return selectedMachine_; }
    [[nodiscard]] const std::optional<JobFile>& selectedFile() const { return selectedFile_; }
    [[nodiscard]] const QList<JobFile>& recentFiles() const { return recentFiles_; }
    [[nodiscard]] const std::optional<TransferProgress>& progress() const { return progress_; }
    [[nodiscard]] bool isDiscovering() const { return isDiscovering_; }
    // This scan heard from more machines than machineLimit; the ones beyond are not listed.
    [[nodiscard]] bool moreMachinesAnnounced() const { return moreMachinesAnnounced_; }
    [[nodiscard]] bool isCheckingConnection() const { return isCheckingConnection_; }
    [[nodiscard]] bool isUploading() const { return isUploading_; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return errorMessage_; }
    [[nodiscard]] bool showConfirmation() const { return showConfirmation_; }
    // Why the last upload failed; none while one runs, after a success and after a cancellation.
    [[nodiscard]] const std::optional<QString>& uploadFailure() const { return uploadFailure_; }
    // The file and machine of the running or last upload, whatever is selected since.
    [[nodiscard]] const std::optional<JobFile>& transferFile() const { return transferFile_; }
    [[nodiscard]] const std::optional<Machine>& transferMachine() const { return transferMachine_; }
    // Of several files going to the machine one after another: the number (from 1) of the one on
    // its way, or the last one sent, and how many there are. Both 0 for a single file.
    [[nodiscard]] qsizetype transferFileNumber() const;
    [[nodiscard]] qsizetype transferFileCount() const;
    // A line about the watched folder's files for the transfer card (a file skipped), if any.
    [[nodiscard]] const std::optional<QString>& transferNote() const { return transferNote_; }

    // From now on every chosen file is prepared for its upload in the background (replacing the
    // preparation of the file chosen before), so that confirming starts the transfer at once.
    void setPreparer(std::unique_ptr<JobFilePreparing> preparer);

    // The windows write these two directly (their own failures; the sheet closing).
    void setErrorMessage(const std::optional<QString>& message);
    void setShowConfirmation(bool show);

    // Machines.
    // Starts a new discovery run of discoveryDuration, replacing a running one, and checks the
    // selected machine again, so that its status is never one remembered from earlier.
    void discover();
    // Throws DiscoveryPacketError (invalidAddress) for a bad address or port 0.
    void addManualMachine(const QString& ipAddress, quint16 port);
    // Selects, stores and checks the machine; nothing is ignored.
    void selectMachine(const std::optional<Machine>& machine);

    // Files and uploads.
    // Selects the file and makes it the newest recent file (stored), and has it prepared.
    void chooseFile(const JobFile& file);
    // One file is chooseFile. Several are selected together and sent one after another; each
    // becomes a recent file when it has arrived.
    void chooseFiles(const QList<JobFile>& files);
    // The file chosen alone, or the files chosen together, in order; empty when none is chosen.
    [[nodiscard]] const QList<JobFile>& selectedFiles() const { return selectedFiles_; }
    // Where the selected file lands on the machine: CncFilename::remotePath of its name.
    [[nodiscard]] std::optional<QString> remotePath() const;
    [[nodiscard]] static QString remotePath(const JobFile& file);
    // Opens the confirmation sheet when a machine and a file are selected and no upload runs.
    void prepareUpload();
    // A selected file (path and size) went to the selected machine within the last 86400 s.
    // Reads the store on every call.
    [[nodiscard]] bool isRecentDuplicate() const;
    [[nodiscard]] bool isRecentDuplicate(const JobFile& file) const;
    // Starts the upload of the selected files through a fresh uploader each; a recent duplicate
    // among them needs duplicateConfirmed. Nothing starts while another upload runs.
    void upload(bool duplicateConfirmed);
    // Asks the running upload to stop; its end then reports the cancellation, on the transfer
    // card and in errorMessage.
    void cancelUpload();

    // "Could not read “part.nc”: Permission denied", the name isolated from the words around it.
    [[nodiscard]] static QString fileErrorText(const QString& fileName, const QString& reason);

    [[nodiscard]] AppPersistence& persistence() { return *persistence_; }

    // The watched folder.
    // The service that watches folders; starts watching when the stored switch is on.
    void setFolderWatching(std::unique_ptr<FolderWatching> watching);
    // Stores the folder and the switch; while on, every job file that settles in the folder goes
    // to the selected machine, in order, waiting while none is selected or another upload runs.
    void setFolderWatch(const QString& folder, bool on);
    // The folder being watched; nothing while the switch is off.
    [[nodiscard]] const std::optional<QString>& watchedFolder() const { return watchedFolder_; }
    // The name of the last file taken from it.
    [[nodiscard]] const std::optional<QString>& lastWatchedFile() const { return lastWatchedFile_; }
    [[nodiscard]] qsizetype watchedFilesWaiting() const { return watchQueue_.waiting().size(); }

signals:
    void machinesChanged();
    void selectedMachineChanged();
    void selectedFileChanged();
    void recentFilesChanged();
    void progressChanged();
    void isDiscoveringChanged();
    void moreMachinesAnnouncedChanged();
    void isCheckingConnectionChanged();
    void isUploadingChanged();
    void errorMessageChanged();
    void showConfirmationChanged();
    void uploadFailureChanged();
    void transferSubjectChanged();
    void transferNoteChanged();
    // The watched folder, its last file or its waiting files changed.
    void watchedFolderChanged();
    // An upload, or all files of a batch, ended: arrived, failed or cancelled.
    void uploadsEnded(const quorvel::UploadOutcome& outcome);

private:
    // A check the user asked for reports its failure in errorMessage; the one a re-scan makes
    // only shows in the machine's status.
    enum class CheckReport { failure, statusOnly };
    void checkConnection(CheckReport report = CheckReport::failure);
    void finishConnectionCheck(
        quint64 checkID, const Machine& machine, CheckReport report, const std::exception_ptr& error);
    void updateStatus(ConnectionStatus status, const QString& machineID);
    // Announcements are queued and merged together once per turn of the event loop, so that a
    // flood of them costs one change of the list per turn, not one per machine.
    void queueMerge(const Machine& machine);
    void mergeQueuedMachines();
    void finishDiscovery(const std::exception_ptr& error);
    // Where the files of an upload came from: a file chosen alone is a recent file already.
    enum class UploadSource { chosenFile, chosenFiles, watchedFolder };
    void startUpload(UploadBatch batch, UploadSource source);
    void sendCurrentFile();
    void finishUpload(const std::exception_ptr& error, const JobFile& file, const Machine& machine);
    void endBatch(const UploadOutcome& outcome);
    // The failure's reason; with several files also which one failed and which arrived.
    [[nodiscard]] QString batchFailureText(const QString& reason) const;
    void recordUpload(const JobFile& file, const Machine& machine);
    void addRecentFile(const JobFile& file);
    void restartFolderWatch();
    void takeWatchedFile(const QString& path);
    // Starts the next waiting file of the watched folder when it may go now (on the next turn of
    // the event loop, outside the callback that made it possible).
    void releaseWatchedFilesLater();
    void releaseWatchedFiles();
    void setTransferNote(const std::optional<QString>& note);
    [[nodiscard]] TransferProgress cancelledProgress(const JobFile& file) const;
    [[nodiscard]] QString uploadFailureText(const std::exception_ptr& error, const JobFile& file) const;
    void setUploadFailure(const std::optional<QString>& failure);

    void setMachines(const QList<Machine>& machines);
    void setSelectedMachineValue(const std::optional<Machine>& machine);
    void setSelectedFile(const std::optional<JobFile>& file);
    void setRecentFiles(const QList<JobFile>& files);
    void setProgress(const std::optional<TransferProgress>& progress);
    void setDiscovering(bool discovering);
    void setCheckingConnection(bool checking);
    void setUploading(bool uploading);
    // Stores value in field and, when that changed it, emits notify.
    template <typename T> void change(T& field, const T& value, void (AppModel::*notify)())
    {
        if (field == value) {
            return;
        }
        field = value;
        (this->*notify)();
    }

    std::unique_ptr<MachineDiscovering> discoverer_;
    std::unique_ptr<MachineConnecting> connector_;
    UploaderFactory makeUploader_;
    std::unique_ptr<AppPersistence> persistence_;
    Clock clock_;
    QCollator collator_;

    QList<Machine> machines_;
    std::optional<Machine> selectedMachine_;
    std::optional<JobFile> selectedFile_;
    QList<JobFile> recentFiles_;
    std::optional<TransferProgress> progress_;
    bool isDiscovering_ = false;
    bool moreMachinesAnnounced_ = false;
    QList<Machine> queuedMachines_;
    // The ids in machines_, kept from one merge to the next while nothing else changed the list.
    QSet<QString> listedIDs_;
    bool listedIDsCurrent_ = false;
    // False once a machine entered was put last instead of at its place by name.
    bool machinesSorted_ = true;
    bool isCheckingConnection_ = false;
    bool isUploading_ = false;
    std::optional<QString> errorMessage_;
    bool showConfirmation_ = false;
    std::optional<QString> uploadFailure_;
    std::optional<JobFile> transferFile_;
    std::optional<Machine> transferMachine_;
    bool userCancelled_ = false;
    QList<JobFile> selectedFiles_;
    std::optional<UploadBatch> batch_;
    UploadSource batchSource_ = UploadSource::chosenFile;
    std::optional<QString> transferNote_;

    std::unique_ptr<FolderWatching> folderWatching_;
    TaskHandlePtr folderWatchTask_;
    std::optional<QString> watchedFolder_;
    std::optional<QString> lastWatchedFile_;
    WatchedFileQueue watchQueue_;
    bool releaseScheduled_ = false;

    std::unique_ptr<JobFilePreparing> preparer_;
    TaskHandlePtr preparationTask_;
    TaskHandlePtr discoveryTask_;
    TaskHandlePtr uploadTask_;
    std::shared_ptr<FileUploading> uploader_;
    // Every running connection check, kept until its end arrives; the user cannot cancel one.
    std::map<quint64, TaskHandlePtr> connectionChecks_;
    quint64 nextCheckID_ = 0;
};

} // namespace quorvel
