#include "core/AppModel.h"

#include "base/Caught.h"
#include "base/ConnectionCheckText.h"
#include "base/FileSystemError.h"
#include "base/IPv4Address.h"
#include "base/InertText.h"
#include "base/QuorvelError.h"
#include "values/CncFilename.h"
#include "values/ConnectionFailure.h"
#include "values/DiscoveryPacketError.h"
#include "values/UploadError.h"
#include "values/UploadRecord.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

bool isUploadCancelled(const std::exception_ptr& error)
{
    const std::optional<UploadError> uploadError = caught<UploadError>(error);
    return uploadError && uploadError->kind() == UploadError::Kind::cancelled;
}

// The machine did not take the upload's connection (refused, unreachable, not accepted in time).
bool failedToConnect(const std::exception_ptr& error)
{
    return caught<ConnectionFailure>(error).has_value();
}

} // namespace

AppModel::AppModel(std::unique_ptr<MachineDiscovering> discoverer, std::unique_ptr<MachineConnecting> connector,
    UploaderFactory makeUploader, std::unique_ptr<AppPersistence> persistence, Clock clock, QObject* parent)
    : QObject(parent),
      discoverer_(std::move(discoverer)),
      connector_(std::move(connector)),
      makeUploader_(std::move(makeUploader)),
      persistence_(std::move(persistence)),
      clock_(std::move(clock)),
      collator_(QLocale())
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);

    selectedMachine_ = persistence_->selectedMachine();
    for (const JobFile& file : persistence_->recentFiles().value_or(QList<JobFile>{})) {
        if (QFileInfo::exists(file.id())) {
            recentFiles_.append(file);
        }
    }
    if (selectedMachine_) {
        machines_ = {*selectedMachine_};
    }
}

AppModel::~AppModel()
{
    // Dropping the handles stops the tasks: no callback reaches this object afterwards.
    discoveryTask_.reset();
    uploadTask_.reset();
    preparationTask_.reset();
    connectionChecks_.clear();
    folderWatchTask_.reset();
}

void AppModel::setErrorMessage(const std::optional<QString>& message)
{
    change(errorMessage_, message, &AppModel::errorMessageChanged);
}

void AppModel::setShowConfirmation(bool show)
{
    change(showConfirmation_, show, &AppModel::showConfirmationChanged);
}

void AppModel::setUploadFailure(const std::optional<QString>& failure)
{
    change(uploadFailure_, failure, &AppModel::uploadFailureChanged);
}

void AppModel::setMachines(const QList<Machine>& machines)
{
    listedIDsCurrent_ = false;
    change(machines_, machines, &AppModel::machinesChanged);
}

void AppModel::setSelectedMachineValue(const std::optional<Machine>& machine)
{
    change(selectedMachine_, machine, &AppModel::selectedMachineChanged);
}

void AppModel::setSelectedFile(const std::optional<JobFile>& file)
{
    change(selectedFile_, file, &AppModel::selectedFileChanged);
}

void AppModel::setRecentFiles(const QList<JobFile>& files)
{
    change(recentFiles_, files, &AppModel::recentFilesChanged);
}

void AppModel::setProgress(const std::optional<TransferProgress>& progress)
{
    change(progress_, progress, &AppModel::progressChanged);
}

void AppModel::setDiscovering(bool discovering)
{
    change(isDiscovering_, discovering, &AppModel::isDiscoveringChanged);
}

void AppModel::setCheckingConnection(bool checking)
{
    change(isCheckingConnection_, checking, &AppModel::isCheckingConnectionChanged);
}

void AppModel::setUploading(bool uploading)
{
    change(isUploading_, uploading, &AppModel::isUploadingChanged);
}

// Machines

void AppModel::discover()
{
    // A cancelled run calls back no more, so only the newest run ends the discovering state.
    discoveryTask_.reset();
    setDiscovering(true);
    setErrorMessage(std::nullopt);
    // What the replaced run announced but was not merged yet belongs to that run.
    queuedMachines_.clear();
    change(moreMachinesAnnounced_, false, &AppModel::moreMachinesAnnouncedChanged);
    setMachines(selectedMachine_ ? QList<Machine>{*selectedMachine_} : QList<Machine>{});
    machinesSorted_ = true;
    discoveryTask_ = discoverer_->discover(
        discoveryDuration, [this](const Machine& machine) { queueMerge(machine); },
        [this](const std::exception_ptr& error) { finishDiscovery(error); });
    checkConnection(CheckReport::statusOnly);
}

void AppModel::finishDiscovery(const std::exception_ptr& error)
{
    // Every machine of the run is listed before the run shows as ended.
    mergeQueuedMachines();
    if (error && !isCancellation(error)) {
        setErrorMessage(tr("Discovery failed: %1").arg(describeError(error)));
    }
    setDiscovering(false);
}

void AppModel::queueMerge(const Machine& machine)
{
    if (queuedMachines_.isEmpty()) {
        QMetaObject::invokeMethod(this, &AppModel::mergeQueuedMachines, Qt::QueuedConnection);
    }
    queuedMachines_.append(machine);
}

void AppModel::mergeQueuedMachines()
{
    if (queuedMachines_.isEmpty()) {
        return;
    }
    const QList<Machine> queued = std::exchange(queuedMachines_, {});
    QList<Machine> merged = machines_;
    if (!listedIDsCurrent_) {
        listedIDs_.clear();
        for (const Machine& machine : merged) {
            listedIDs_.insert(machine.id());
        }
    }
    const auto byName = [this](const Machine& a, const Machine& b) { return collator_.compare(a.name, b.name) < 0; };
    if (!machinesSorted_) {
        std::stable_sort(merged.begin(), merged.end(), byName);
        machinesSorted_ = true;
    }
    bool dropped = false;
    for (const Machine& machine : queued) {
        const QString id = machine.id();
        if (listedIDs_.contains(id)) {
            const auto entry = std::find_if(merged.begin(), merged.end(),
                [&](const Machine& m) { return m.port == machine.port && m.ipAddress == machine.ipAddress; });
            *entry = machine;
        } else if (merged.size() >= machineLimit) {
            dropped = true;
        } else {
            // After any of the same name: the order a stable sort of the appended list would give.
            merged.insert(std::upper_bound(merged.begin(), merged.end(), machine, byName), machine);
            listedIDs_.insert(id);
        }
    }
    setMachines(merged);
    listedIDsCurrent_ = true;
    if (dropped) {
        change(moreMachinesAnnounced_, true, &AppModel::moreMachinesAnnouncedChanged);
    }
}

void AppModel::addManualMachine(const QString& ipAddress, quint16 port)
{
    if (!isDottedDecimalIPv4(ipAddress) || port == 0) {
        throw DiscoveryPacketError(DiscoveryPacketError::Kind::invalidAddress);
    }
    // The entry of an announced machine at this id takes part, even one not merged yet.
    mergeQueuedMachines();
    const Machine machine{tr("Manual machine"), std::nullopt, ipAddress, port, ConnectionStatus::discovered};
    const QString id = machine.id();
    if (std::none_of(machines_.begin(), machines_.end(), [&](const Machine& m) { return m.id() == id; })) {
        setMachines(machines_ + QList<Machine>{machine});
        machinesSorted_ = machines_.size() < 2;
    }
    setSelectedMachineValue(machine);
    persistence_->setSelectedMachine(selectedMachine_);
    checkConnection();
    releaseWatchedFilesLater();
}

void AppModel::selectMachine(const std::optional<Machine>& machine)
{
    if (!machine) {
        return;
    }
    setSelectedMachineValue(machine);
    persistence_->setSelectedMachine(selectedMachine_);
    checkConnection();
    releaseWatchedFilesLater();
}

void AppModel::checkConnection(CheckReport report)
{
    if (!selectedMachine_) {
        return;
    }
    const Machine machine = *selectedMachine_;
    const QString id = machine.id();
    setCheckingConnection(true);
    updateStatus(ConnectionStatus::connecting, id);

    const quint64 checkID = nextCheckID_++;
    // The slot exists before the call so that an end delivered during it is not followed by a
    // handle kept for ever.
    connectionChecks_.emplace(checkID, nullptr);
    TaskHandlePtr handle
        = connector_->checkConnection(machine, [this, checkID, machine, report](const std::exception_ptr& error) {
              finishConnectionCheck(checkID, machine, report, error);
          });
    if (const auto slot = connectionChecks_.find(checkID); slot != connectionChecks_.end()) {
        slot->second = std::move(handle);
    }
}

void AppModel::finishConnectionCheck(
    quint64 checkID, const Machine& machine, CheckReport report, const std::exception_ptr& error)
{
    const QString machineID = machine.id();
    if (const auto slot = connectionChecks_.find(checkID); slot != connectionChecks_.end()) {
        // Released after this callback has returned, not from inside it.
        std::shared_ptr<TaskHandle> finished(std::move(slot->second));
        connectionChecks_.erase(slot);
        if (finished) {
            QMetaObject::invokeMethod(
                this, [finished] {}, Qt::QueuedConnection);
        }
    }
    if (!error) {
        updateStatus(ConnectionStatus::connected, machineID);
    } else {
        updateStatus(ConnectionStatus::unavailable, machineID);
        if (report == CheckReport::failure) {
            // The connector's time-out is the upload's error; for a check it names the machine.
            const std::optional<UploadError> uploadError = caught<UploadError>(error);
            const QString reason = uploadError && uploadError->kind() == UploadError::Kind::timedOut
                ? tr(unansweredCheckSource, nullptr, connectionCheckSeconds).arg(inertText(machine.name))
                : describeError(error);
            setErrorMessage(tr("Connection check failed: %1").arg(reason));
        }
    }
    setCheckingConnection(false);
}

void AppModel::updateStatus(ConnectionStatus status, const QString& machineID)
{
    // A machine announced in this turn has its place in the list before its status is set.
    mergeQueuedMachines();
    const auto listed
        = std::find_if(machines_.cbegin(), machines_.cend(), [&](const Machine& m) { return m.id() == machineID; });
    if (listed == machines_.cend()) {
        return;
    }
    QList<Machine> updated = machines_;
    Machine& entry = updated[listed - machines_.cbegin()];
    entry.status = status;
    const Machine updatedEntry = entry;
    setMachines(updated);
    if (selectedMachine_ && selectedMachine_->id() == machineID) {
        setSelectedMachineValue(updatedEntry);
        persistence_->setSelectedMachine(selectedMachine_);
    }
}

// Files and uploads

void AppModel::setPreparer(std::unique_ptr<JobFilePreparing> preparer)
{
    preparationTask_.reset();
    preparer_ = std::move(preparer);
}

void AppModel::chooseFile(const JobFile& file)
{
    selectedFiles_ = {file};
    if (preparer_) {
        // Replacing the handle stops the preparation of the file chosen before, unless an upload
        // waits for it. Its outcome is the upload's to report.
        preparationTask_ = preparer_->prepare(file, [](const std::exception_ptr&) {});
    }
    setSelectedFile(file);
    addRecentFile(file);
}

void AppModel::chooseFiles(const QList<JobFile>& files)
{
    if (files.size() == 1) {
        chooseFile(files.constFirst());
        return;
    }
    if (files.isEmpty()) {
        return;
    }
    selectedFiles_ = files;
    // The card and the sheet read the list; the first file stands for it where one is asked for.
    if (selectedFile_ == files.constFirst()) {
        emit selectedFileChanged();
    } else {
        setSelectedFile(files.constFirst());
    }
}

void AppModel::addRecentFile(const JobFile& file)
{
    QList<JobFile> recent = recentFiles_;
    recent.removeIf([&](const JobFile& entry) { return entry.url == file.url; });
    recent.prepend(file);
    if (recent.size() > recentFileLimit) {
        recent.resize(recentFileLimit);
    }
    setRecentFiles(recent);
    persistence_->setRecentFiles(recent);
}

std::optional<QString> AppModel::remotePath() const
{
    if (!selectedFile_) {
        return std::nullopt;
    }
    return remotePath(*selectedFile_);
}

QString AppModel::remotePath(const JobFile& file)
{
    return CncFilename::remotePath(file.fileName());
}

void AppModel::prepareUpload()
{
    if (!selectedMachine_ || !selectedFile_ || isUploading_) {
        return;
    }
    setShowConfirmation(true);
}

bool AppModel::isRecentDuplicate() const
{
    return std::any_of(selectedFiles_.cbegin(), selectedFiles_.cend(),
        [this](const JobFile& file) { return isRecentDuplicate(file); });
}

bool AppModel::isRecentDuplicate(const JobFile& file) const
{
    if (!selectedMachine_) {
        return false;
    }
    const QList<UploadRecord> records = persistence_->uploads().value_or(QList<UploadRecord>{});
    return latestRecentUpload(records, selectedMachine_->id(), file.id(), file.size, clock_()).has_value();
}

void AppModel::upload(bool duplicateConfirmed)
{
    if (!selectedMachine_ || selectedFiles_.isEmpty() || isUploading_) {
        return;
    }
    if (isRecentDuplicate() && !duplicateConfirmed) {
        return;
    }
    setShowConfirmation(false);
    startUpload(UploadBatch(selectedFiles_, *selectedMachine_),
        selectedFiles_.size() == 1 ? UploadSource::chosenFile : UploadSource::chosenFiles);
}

void AppModel::startUpload(UploadBatch batch, UploadSource source)
{
    setTransferNote(std::nullopt);
    setErrorMessage(std::nullopt);
    setUploadFailure(std::nullopt);
    userCancelled_ = false;
    batch_ = std::move(batch);
    batchSource_ = source;
    sendCurrentFile();
}

void AppModel::sendCurrentFile()
{
    const JobFile file = batch_->current();
    const Machine machine = batch_->machine();
    transferFile_ = file;
    transferMachine_ = machine;
    emit transferSubjectChanged();
    // Uploading before the old progress goes, so that the transfer card stays on show.
    setUploading(true);
    setProgress(std::nullopt);

    uploader_ = makeUploader_();
    const std::shared_ptr<FileUploading> uploader = uploader_;
    // Replacing the handle stops an earlier upload's callbacks; the next file of a batch starts
    // after the last one's end has returned.
    uploadTask_ = uploader->upload(
        file, machine, [this](const TransferProgress& progress) { setProgress(progress); },
        [this, file, machine](const std::exception_ptr& error) { finishUpload(error, file, machine); });
}

qsizetype AppModel::transferFileNumber() const
{
    return batch_ && !batch_->isSingle() ? batch_->position() + 1 : 0;
}

qsizetype AppModel::transferFileCount() const
{
    return batch_ && !batch_->isSingle() ? batch_->count() : 0;
}

void AppModel::recordUpload(const JobFile& file, const Machine& machine)
{
    QList<UploadRecord> records = persistence_->uploads().value_or(QList<UploadRecord>{});
    records.prepend(UploadRecord{machine.id(), file.id(), file.size, clock_()});
    if (records.size() > uploadRecordLimit) {
        records.resize(uploadRecordLimit);
    }
    persistence_->setUploads(records);
    if (batchSource_ != UploadSource::chosenFile) {
        addRecentFile(file);
    }
}

void AppModel::finishUpload(const std::exception_ptr& error, const JobFile& file, const Machine& machine)
{
    if (!error) {
        recordUpload(file, machine);
        if (batch_->advance()) {
            // The next file once this upload's end has returned: its uploader and handle go then.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!batch_ || !isUploading_) {
                        return;
                    }
                    // Cancelled between two files: the next one is not sent.
                    if (userCancelled_) {
                        transferFile_ = batch_->current();
                        emit transferSubjectChanged();
                        setProgress(TransferProgress{TransferProgress::Phase::cancelled, 0, batch_->current().size, 0});
                        setErrorMessage(UploadError::cancelled().description());
                        endBatch(batch_->outcome(UploadOutcome::End::cancelled));
                        return;
                    }
                    sendCurrentFile();
                },
                Qt::QueuedConnection);
            return;
        }
        endBatch(batch_->outcome(UploadOutcome::End::arrived));
        return;
    }
    if (isCancellation(error)) {
        setProgress(cancelledProgress(file));
    } else if (isUploadCancelled(error)) {
        // The card says "Cancelled" and the alert why the file did not arrive, whoever cancelled.
        setErrorMessage(describeError(error));
        setProgress(cancelledProgress(file));
    } else {
        // The badge and the list show what the upload found, without an alert of its own.
        if (failedToConnect(error)) {
            updateStatus(ConnectionStatus::unavailable, machine.id());
        }
        const QString reason = uploadFailureText(error, file);
        const QString failure = batchFailureText(reason);
        setUploadFailure(failure);
        setErrorMessage(failure);
        endBatch(batch_->outcome(UploadOutcome::End::failed, reason));
        return;
    }
    endBatch(batch_->outcome(UploadOutcome::End::cancelled));
}

QString AppModel::batchFailureText(const QString& reason) const
{
    if (batch_->isSingle()) {
        return reason;
    }
    const QString failed = tr("\u201C%1\u201D did not arrive: %2").arg(batch_->current().fileName(), reason);
    const QStringList arrived = batch_->arrivedNames();
    if (arrived.isEmpty()) {
        return failed + QLatin1Char('\n') + tr("None of the %1 files arrived.").arg(batch_->count());
    }
    return failed + QLatin1Char('\n')
        + tr("Arrived (%1 of %2): %3.")
              .arg(arrived.size())
              .arg(batch_->count())
              .arg(arrived.join(QStringLiteral(", ")));
}

void AppModel::endBatch(const UploadOutcome& outcome)
{
    userCancelled_ = false;
    setUploading(false);
    uploader_.reset();
    emit uploadsEnded(outcome);
    releaseWatchedFilesLater();
}

QString AppModel::uploadFailureText(const std::exception_ptr& error, const JobFile& file) const
{
    if (const std::optional<UploadError> uploadError = caught<UploadError>(error)) {
        // The uploader refuses an empty file before it connects: the machine rejected nothing.
        if (uploadError->kind() == UploadError::Kind::rejected
            && uploadError->message() == file.fileName() + QStringLiteral(" is empty.")) {
            return tr("%1 is empty.").arg(inertText(file.fileName()));
        }
    }
    if (const std::optional<FileSystemError> fileError = caught<FileSystemError>(error)) {
        return fileErrorText(file.fileName(), fileError->description());
    }
    return describeError(error);
}

QString AppModel::fileErrorText(const QString& fileName, const QString& reason)
{
    return tr("Could not read “%1”: %2").arg(inertText(fileName), reason);
}

TransferProgress AppModel::cancelledProgress(const JobFile& file) const
{
    return TransferProgress{TransferProgress::Phase::cancelled, progress_ ? progress_->bytesSent : 0, file.size, 0.0};
}

// The watched folder

void AppModel::setFolderWatching(std::unique_ptr<FolderWatching> watching)
{
    folderWatchTask_.reset();
    folderWatching_ = std::move(watching);
    restartFolderWatch();
}

void AppModel::setFolderWatch(const QString& folder, bool on)
{
    persistence_->setWatchedFolder(folder);
    persistence_->setWatchFolder(on);
    persistence_->defaults().sync();
    restartFolderWatch();
}

void AppModel::restartFolderWatch()
{
    const std::optional<QString> folder = persistence_->watchFolder() ? persistence_->watchedFolder() : std::nullopt;
    if (folder == watchedFolder_ && (folderWatchTask_ || !folder)) {
        return;
    }
    // Files of another folder (or of a watch turned off) are not wanted any more.
    folderWatchTask_.reset();
    watchQueue_.clear();
    watchedFolder_ = folder;
    lastWatchedFile_.reset();
    if (watchedFolder_ && folderWatching_) {
        folderWatchTask_
            = folderWatching_->watch(*watchedFolder_, [this](const QString& path) { takeWatchedFile(path); });
    }
    emit watchedFolderChanged();
}

void AppModel::takeWatchedFile(const QString& path)
{
    try {
        const JobFile file = JobFile::fromLocation(QUrl::fromLocalFile(path));
        watchQueue_.add(file);
        lastWatchedFile_ = file.fileName();
    } catch (...) {
        // Gone again, or no longer a regular file, before it could be taken.
        setTransferNote(fileErrorText(QFileInfo(path).fileName(), describeError(std::current_exception())));
        return;
    }
    emit watchedFolderChanged();
    releaseWatchedFiles();
}

void AppModel::releaseWatchedFilesLater()
{
    if (releaseScheduled_ || watchQueue_.waiting().isEmpty()) {
        return;
    }
    releaseScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            releaseScheduled_ = false;
            releaseWatchedFiles();
        },
        Qt::QueuedConnection);
}

void AppModel::releaseWatchedFiles()
{
    const QueueRelease release = watchQueue_.takeNext(
        selectedMachine_, isUploading_, persistence_->uploads().value_or(QList<UploadRecord>{}), clock_());
    if (release.upload) {
        startUpload(UploadBatch({*release.upload}, *selectedMachine_), UploadSource::watchedFolder);
    }
    if (!release.skipped.isEmpty()) {
        QStringList reasons;
        for (const SkippedJobFile& skipped : release.skipped) {
            reasons << skipped.reason;
        }
        setTransferNote(reasons.join(QLatin1Char('\n')));
    }
    if (!release.skipped.isEmpty() || release.upload) {
        emit watchedFolderChanged();
    }
}

void AppModel::setTransferNote(const std::optional<QString>& note)
{
    change(transferNote_, note, &AppModel::transferNoteChanged);
}

void AppModel::cancelUpload()
{
    if (uploader_) {
        userCancelled_ = true;
        uploader_->cancel();
    }
}

} // namespace quorvel
