#pragma once

#include "core/AppPersistence.h"
#include "core/JobInspections.h"
#include "core/MachineDirectory.h"
#include "core/ModelServices.h"
#include "core/UploadHistory.h"
#include "core/UploadQueue.h"
#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/TransferProgress.h"
#include "values/UploadNotice.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

// The one observable object behind the main window and the confirmation sheet, over a machine
// directory and an upload queue whose fields and signals it shows. Lives on the UI thread; every
// service callback reaches it there. When it goes away its tasks stop.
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
    using Clock = UploadQueue::Clock;

    static constexpr int recentFileLimit = UploadQueue::recentFileLimit;
    static constexpr int uploadRecordLimit = UploadHistory::recordLimit;
    static constexpr qint64 duplicateWindowSeconds = uploadDuplicateWindowSeconds;
    static constexpr std::chrono::milliseconds discoveryDuration = MachineDirectory::discoveryDuration;
    // A scan lists no more machines than this, however many announce themselves.
    static constexpr qsizetype machineLimit = MachineDirectory::machineLimit;
    // How long the connector waits for a machine, as the check's time-out text tells it.
    static constexpr int connectionCheckSeconds = MachineDirectory::connectionCheckSeconds;

    // Reads the stored selection and recent files (dropping files that no longer exist) and starts
    // watching the stored folder when its switch is on; starts nothing else. clock gives "now"
    // for upload records and the duplicate window.
    AppModel(ModelServices services, std::unique_ptr<AppPersistence> persistence,
        Clock clock = &QDateTime::currentDateTimeUtc, QObject* parent = nullptr);
    ~AppModel() override;

    [[nodiscard]] const QList<Machine>& machines() const { return machines_->machines(); }
    [[nodiscard]] const std::optional<Machine>& selectedMachine() const { return machines_->selectedMachine(); }
    [[nodiscard]] const std::optional<JobFile>& selectedFile() const { return uploads_->selectedFile(); }
    [[nodiscard]] const QList<JobFile>& recentFiles() const { return uploads_->recentFiles(); }
    [[nodiscard]] const std::optional<TransferProgress>& progress() const { return uploads_->progress(); }
    [[nodiscard]] bool isDiscovering() const { return machines_->isDiscovering(); }
    // This scan heard from more machines than machineLimit; the ones beyond are not listed.
    [[nodiscard]] bool moreMachinesAnnounced() const { return machines_->moreMachinesAnnounced(); }
    [[nodiscard]] bool isCheckingConnection() const { return machines_->isCheckingConnection(); }
    [[nodiscard]] bool isUploading() const { return uploads_->isUploading(); }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return errorMessage_; }
    [[nodiscard]] bool showConfirmation() const { return showConfirmation_; }
    // Why the last upload failed; none while one runs, after a success and after a cancellation.
    [[nodiscard]] const std::optional<QString>& uploadFailure() const { return uploads_->uploadFailure(); }
    // The file and machine of the running or last upload, whatever is selected since.
    [[nodiscard]] const std::optional<JobFile>& transferFile() const { return uploads_->transferFile(); }
    [[nodiscard]] const std::optional<Machine>& transferMachine() const { return uploads_->transferMachine(); }
    // Of several files going to the machine one after another: the number (from 1) of the one on
    // its way, or the last one sent, and how many there are. Both 0 for a single file.
    [[nodiscard]] qsizetype transferFileNumber() const { return uploads_->transferFileNumber(); }
    [[nodiscard]] qsizetype transferFileCount() const { return uploads_->transferFileCount(); }
    // A line about the watched folder's files for the transfer card (a file skipped), if any.
    [[nodiscard]] const std::optional<QString>& transferNote() const { return uploads_->transferNote(); }

    // The windows write these two directly (their own failures; the sheet closing).
    void setErrorMessage(const std::optional<QString>& message);
    void setShowConfirmation(bool show);

    // Machines.
    // Starts a new discovery run of discoveryDuration, replacing a running one, and checks the
    // selected machine again, so that its status is never one remembered from earlier.
    void discover() { machines_->discover(); }
    // Throws DiscoveryPacketError (invalidAddress) for a bad address or port 0. A name is kept for
    // the id; without one the machine takes the name kept for its id, or "Manual machine".
    void addManualMachine(const QString& ipAddress, quint16 port, const QString& name = {})
    {
        machines_->addManualMachine(ipAddress, port, name);
    }
    // Machines entered by hand: their names, renaming and removing (false for other machines).
    [[nodiscard]] bool isManualMachine(const QString& machineID) const { return machines_->isManualMachine(machineID); }
    [[nodiscard]] QString manualName(const QString& machineID) const { return machines_->manualName(machineID); }
    [[nodiscard]] std::optional<QString> machineName(const QString& machineID) const
    {
        return machines_->nameOf(machineID);
    }
    bool renameMachine(const QString& machineID, const QString& name)
    {
        return machines_->renameMachine(machineID, name);
    }
    bool removeMachine(const QString& machineID) { return machines_->removeMachine(machineID); }
    // Selects, stores and checks the machine; nothing is ignored.
    void selectMachine(const std::optional<Machine>& machine) { machines_->selectMachine(machine); }

    // Files and uploads.
    // The files the user chose in the panel, dropped or opened from outside: validated away from
    // the UI thread, then chosen (one with chooseFile, several with chooseFiles, each once); what
    // is no job file is named in the alert. Refused, in the alert, while an upload runs.
    void openFiles(const QList<QUrl>& locations) { uploads_->openFiles(locations); }
    // Selects the file and makes it the newest recent file (stored), and has it prepared (so
    // that confirming starts the transfer at once). A recent file keeps its stored size, which
    // the duplicate rule compares.
    void chooseFile(const JobFile& file) { uploads_->chooseFile(file); }
    // One file is chooseFile. Several are selected together and sent one after another; each
    // becomes a recent file when it has arrived.
    void chooseFiles(const QList<JobFile>& files) { uploads_->chooseFiles(files); }
    // The file chosen alone, or the files chosen together, in order; empty when none is chosen.
    [[nodiscard]] const QList<JobFile>& selectedFiles() const { return uploads_->selectedFiles(); }
    // Where the selected file lands on the machine: CncFilename::remotePath of its name.
    [[nodiscard]] std::optional<QString> remotePath() const;
    [[nodiscard]] static QString remotePath(const JobFile& file);
    // Opens the confirmation sheet when a machine and a file are selected and no upload runs.
    void prepareUpload();
    // A selected file (path and size) went to the selected machine within the last 86400 s.
    // Reads the store on every call.
    [[nodiscard]] bool isRecentDuplicate() const { return uploads_->isRecentDuplicate(); }
    [[nodiscard]] bool isRecentDuplicate(const JobFile& file) const { return uploads_->isRecentDuplicate(file); }
    // Starts the upload of the selected files through a fresh uploader each; a recent duplicate
    // among them needs duplicateConfirmed. Nothing starts while another upload runs.
    void upload(bool duplicateConfirmed);
    // Asks the running upload to stop, to every machine; its end then reports the cancellation, on
    // the transfer card and in errorMessage.
    void cancelUpload() { uploads_->cancelUpload(); }

    // The uploads that arrived and those that failed, the newest first.
    [[nodiscard]] QList<HistoryEntry> uploadHistory() const { return UploadHistory::entries(*persistence_); }
    // Selects the machine with the id (entering it by hand when it is not listed), opens the file
    // again and, once it is chosen, the confirmation sheet for it.
    void sendAgain(const QString& filePath, const QString& machineID);
    // Several machines. The selected machine is always a destination; the other listed machines
    // chosen with it (the list's other selected rows) receive the same files at the same time.
    [[nodiscard]] QList<Machine> destinations() const { return uploads_->destinations(); }
    void setDestinations(const QList<Machine>& machines) { uploads_->setDestinations(machines); }
    // A selected file went to this machine within the last 86400 s.
    [[nodiscard]] bool isRecentDuplicateFor(const Machine& machine) const
    {
        return uploads_->isRecentDuplicateFor(machine);
    }
    // The running or last upload, one transfer per machine, in the order of the destinations.
    [[nodiscard]] qsizetype transferCount() const { return uploads_->transferCount(); }
    [[nodiscard]] const MachineTransfer& transfer(qsizetype index) const { return uploads_->transfer(index); }
    // Stops the upload to that one machine; the others go on.
    void cancelTransfer(qsizetype index) { uploads_->cancelTransfer(index); }
    // A machine of the last upload did not get all of its files, and no upload runs.
    [[nodiscard]] bool hasRest() const { return uploads_->hasRest(); }
    // Sends every such machine what did not arrive, all at once, without asking again.
    void sendRest() { uploads_->sendRest(); }

    // "Could not read “part.nc”: Permission denied", the name isolated from the words around it.
    [[nodiscard]] static QString fileErrorText(const QString& fileName, const QString& reason);

    [[nodiscard]] AppPersistence& persistence() { return *persistence_; }

    // The watched folder.
    // Stores the folder and the switch; while on, every job file that settles in the folder goes
    // to the folder's own machine, in order, waiting while none is chosen or another upload runs.
    void setFolderWatch(const QString& folder, bool on) { uploads_->setFolderWatch(folder, on); }
    // The folder being watched; nothing while the switch is off.
    [[nodiscard]] const std::optional<QString>& watchedFolder() const { return uploads_->watchedFolder().folder(); }
    // The name of the last file taken from it.
    [[nodiscard]] const std::optional<QString>& lastWatchedFile() const { return uploads_->watchedFolder().lastFile(); }
    [[nodiscard]] qsizetype watchedFilesWaiting() const { return uploads_->watchedFolder().waiting().size(); }
    // The machine the folder's files go to, whatever is selected (as the list shows it now), and
    // the one a file waits for because it did not take the connection.
    [[nodiscard]] std::optional<Machine> watchedFolderMachine() const { return uploads_->watchedFolder().machine(); }
    void setWatchedFolderMachine(const std::optional<Machine>& machine)
    {
        uploads_->watchedFolder().setMachine(machine);
    }
    [[nodiscard]] const std::optional<Machine>& watchedFolderWaitingFor() const
    {
        return uploads_->watchedFolder().waitingFor();
    }
    [[nodiscard]] bool watchedFolderReadable() const { return uploads_->watchedFolder().isReadable(); }
    // The settle time of the folder's files and how long a file waits for its machine, stored.
    void setWatchTimes(std::chrono::seconds settleTime, std::chrono::minutes retryLimit)
    {
        uploads_->watchedFolder().setTimes(settleTime, retryLimit);
    }

    // What the chosen files hold, read as soon as they are chosen.
    [[nodiscard]] const JobInspections& inspections() const { return *inspections_; }
    // The rapid rate of the time estimates, in mm/min, stored. A rate beyond the range that
    // AppPersistence reads back is set to its nearest end; NaN is ignored.
    [[nodiscard]] double rapidMillimetresPerMinute() const;
    void setRapidMillimetresPerMinute(double rate);

signals:
    void rapidMillimetresPerMinuteChanged();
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
    // A machine's transfer moved on, or a new upload began.
    void transfersChanged();
    // The machines chosen besides the selected one, or the list they are taken from, changed.
    void destinationsChanged();
    // The watched folder, its last file or its waiting files changed.
    void watchedFolderChanged();
    // An upload, or all files of a batch, ended: arrived, failed or cancelled.
    void uploadsEnded(const quorvel::UploadOutcome& outcome);

private:
    void openSheetSentAgain(const QList<OpenedLocation>& opened);

    std::unique_ptr<AppPersistence> persistence_;
    std::optional<QString> errorMessage_;
    bool showConfirmation_ = false;
    // The queue reads the directory's selection: it goes first.
    std::unique_ptr<MachineDirectory> machines_;
    std::unique_ptr<UploadQueue> uploads_;
    std::unique_ptr<JobInspections> inspections_;
    // The file that sendAgain opens; the sheet follows once it is chosen.
    std::optional<QUrl> sendingAgain_;
};

} // namespace quorvel
