#include "core/UploadQueue.h"

#include "base/Caught.h"
#include "base/QuorvelError.h"
#include "core/ObservedField.h"
#include "core/UploadTexts.h"
#include "values/ConnectionFailure.h"
#include "values/UploadError.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

bool isUploadCancelled(const std::exception_ptr& error)
{
    const std::optional<UploadError> uploadError = caught<UploadError>(error);
    return uploadError && uploadError->kind() == UploadError::Kind::cancelled;
}

} // namespace

UploadQueue::UploadQueue(
    MachineDirectory& machines, Services services, AppPersistence& persistence, Clock clock, QObject* parent)
    : QObject(parent),
      machines_(machines),
      uploader_(std::move(services.uploader)),
      fileOpener_(std::move(services.fileOpener)),
      preparer_(std::move(services.preparer)),
      persistence_(persistence),
      history_(persistence, std::move(clock))
{
    for (const JobFile& file : persistence_.recentFiles().value_or(QList<JobFile>{})) {
        if (QFileInfo::exists(file.id())) {
            recentFiles_.append(file);
        }
    }
    feed_ = std::make_unique<WatchedFolderFeed>(
        std::move(services.folderWatching), persistence_, machines_, history_, [this] { return isUploading_; });
    connect(feed_.get(), &WatchedFolderFeed::changed, this, &UploadQueue::watchedFolderChanged);
    connect(feed_.get(), &WatchedFolderFeed::fileReleased, this, &UploadQueue::startWatchedUpload);
    connect(feed_.get(), &WatchedFolderFeed::noteRaised, this, &UploadQueue::setTransferNote);
    connect(&machines_, &MachineDirectory::machineChosen, feed_.get(), &WatchedFolderFeed::releaseLater);
    // A machine that leaves the list is no destination when it comes back.
    connect(&machines_, &MachineDirectory::machinesChanged, this, [this] {
        QStringList listed;
        for (const Machine& machine : machines_.machines()) {
            if (destinationIDs_.contains(machine.id())) {
                listed.append(machine.id());
            }
        }
        if (listed.size() != destinationIDs_.size()) {
            destinationIDs_ = listed;
            emit destinationsChanged();
        }
    });
}

// Dropping the handles stops the tasks: no callback reaches this object afterwards.
UploadQueue::~UploadQueue() = default;

void UploadQueue::setSelectedFile(const std::optional<JobFile>& file)
{
    changeField(*this, selectedFile_, file, &UploadQueue::selectedFileChanged);
}

void UploadQueue::setRecentFiles(const QList<JobFile>& files)
{
    changeField(*this, recentFiles_, files, &UploadQueue::recentFilesChanged);
}

void UploadQueue::setProgress(const std::optional<TransferProgress>& progress)
{
    changeField(*this, progress_, progress, &UploadQueue::progressChanged);
}

void UploadQueue::setUploading(bool uploading)
{
    changeField(*this, isUploading_, uploading, &UploadQueue::isUploadingChanged);
}

void UploadQueue::setUploadFailure(const std::optional<QString>& failure)
{
    changeField(*this, uploadFailure_, failure, &UploadQueue::uploadFailureChanged);
}

void UploadQueue::setTransferNote(const std::optional<QString>& note)
{
    changeField(*this, transferNote_, note, &UploadQueue::transferNoteChanged);
}

// Choosing files

void UploadQueue::openFiles(const QList<QUrl>& locations)
{
    if (locations.isEmpty()) {
        return;
    }
    if (isUploading_) {
        emit errorReported(UploadTexts::uploadLock());
        return;
    }
    // Replacing the handle drops the answer for locations given before and not read yet.
    openTask_ = fileOpener_->open(locations, [this](const QList<OpenedLocation>& opened) { takeOpenedFiles(opened); });
}

void UploadQueue::takeOpenedFiles(const QList<OpenedLocation>& opened)
{
    chooseOpenedFiles(opened);
    emit filesOpened(opened);
}

void UploadQueue::chooseOpenedFiles(const QList<OpenedLocation>& opened)
{
    // An upload began while the files were read: the file on its card stays.
    if (isUploading_) {
        emit errorReported(UploadTexts::uploadLock());
        return;
    }
    if (opened.size() == 1) {
        const OpenedLocation& only = opened.constFirst();
        if (only.file) {
            chooseFile(*only.file);
        } else {
            emit errorReported(UploadTexts::locationError(only.location, only.error));
        }
        return;
    }
    QList<JobFile> files;
    QStringList refused;
    for (const OpenedLocation& entry : opened) {
        if (!entry.file) {
            refused << UploadTexts::locationErrorAmongSeveral(entry.location, entry.error);
        } else if (std::none_of(
                       files.cbegin(), files.cend(), [&](const JobFile& f) { return f.id() == entry.file->id(); })) {
            files.append(*entry.file);
        }
    }
    if (!files.isEmpty()) {
        chooseFiles(files);
    }
    if (!refused.isEmpty()) {
        emit errorReported(refused.join(QLatin1Char('\n')));
    }
}

void UploadQueue::chooseFile(const JobFile& file)
{
    // The first file of several, chosen alone: the list changed while the selected file did not.
    const bool leavesOthers = selectedFiles_.size() > 1 && selectedFile_ == file;
    selectedFiles_ = {file};
    if (preparer_) {
        // Replacing the handle stops the preparation of the file chosen before, unless an upload
        // waits for it. Its outcome is the upload's to report.
        preparationTask_ = preparer_->prepare(file, [](const std::exception_ptr&) {});
    }
    setSelectedFile(file);
    if (leavesOthers) {
        emit selectedFileChanged();
    }
    addRecentFile(file);
}

void UploadQueue::chooseFiles(const QList<JobFile>& files)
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

void UploadQueue::addRecentFile(const JobFile& file)
{
    QList<JobFile> recent = recentFiles_;
    recent.removeIf([&](const JobFile& entry) { return entry.url == file.url; });
    recent.prepend(file);
    if (recent.size() > recentFileLimit) {
        recent.resize(recentFileLimit);
    }
    setRecentFiles(recent);
    persistence_.setRecentFiles(recent);
}

bool UploadQueue::isRecentDuplicate() const
{
    return std::any_of(selectedFiles_.cbegin(), selectedFiles_.cend(),
        [this](const JobFile& file) { return isRecentDuplicate(file); });
}

bool UploadQueue::isRecentDuplicate(const JobFile& file) const
{
    const QList<Machine> machines = destinations();
    return std::any_of(machines.cbegin(), machines.cend(),
        [&](const Machine& machine) { return history_.isRecentDuplicate(file, machine); });
}

bool UploadQueue::isRecentDuplicateFor(const Machine& machine) const
{
    return std::any_of(selectedFiles_.cbegin(), selectedFiles_.cend(),
        [&](const JobFile& file) { return history_.isRecentDuplicate(file, machine); });
}

// Destinations

QList<Machine> UploadQueue::destinations() const
{
    const std::optional<Machine>& selected = machines_.selectedMachine();
    if (!selected) {
        return {};
    }
    QList<Machine> chosen;
    bool selectedListed = false;
    for (const Machine& machine : machines_.machines()) {
        const bool isSelected = machine.id() == selected->id();
        if (isSelected) {
            // The selection as the directory keeps it, which a check may have renamed.
            chosen.append(*selected);
            selectedListed = true;
        } else if (destinationIDs_.contains(machine.id())) {
            chosen.append(machine);
        }
    }
    if (!selectedListed) {
        chosen.prepend(*selected);
    }
    return chosen;
}

void UploadQueue::setDestinations(const QList<Machine>& machines)
{
    QStringList ids;
    for (const Machine& machine : machines) {
        if (!ids.contains(machine.id())) {
            ids.append(machine.id());
        }
    }
    if (ids == destinationIDs_) {
        return;
    }
    destinationIDs_ = ids;
    emit destinationsChanged();
}

// Uploads

bool UploadQueue::mayUpload(bool duplicateConfirmed) const
{
    if (!machines_.selectedMachine() || selectedFiles_.isEmpty() || isUploading_) {
        return false;
    }
    return duplicateConfirmed || !isRecentDuplicate();
}

void UploadQueue::uploadSelected()
{
    QList<UploadBatch> batches;
    for (const Machine& machine : destinations()) {
        batches.append(UploadBatch(selectedFiles_, machine));
    }
    startUpload(std::move(batches), selectedFiles_.size() == 1 ? UploadSource::chosenFile : UploadSource::chosenFiles);
}

void UploadQueue::startUpload(QList<UploadBatch> batches, UploadSource source)
{
    setTransferNote(std::nullopt);
    emit errorReported(std::nullopt);
    setUploadFailure(std::nullopt);
    // Dropping the earlier transfers' handles lets their reports go; these come in order.
    transfers_.clear();
    for (UploadBatch& batch : batches) {
        transfers_.push_back(std::make_unique<MachineTransfer>(std::move(batch)));
    }
    batchSource_ = source;
    emit transfersChanged();
    showCurrentFile();
    for (const std::unique_ptr<MachineTransfer>& owned : transfers_) {
        MachineTransfer* transfer = owned.get();
        // Each machine's batch on the one runner, side by side; the handle ends with the transfer.
        transfer->task = uploader_->upload(transfer->batch,
            BatchReports{[this, transfer](const TransferProgress& progress) { showProgress(*transfer, progress); },
                [this, transfer](const BatchFileEnd& end) { finishFile(*transfer, end); }},
            [this, transfer](const BatchEnd& end) { finishBatch(*transfer, end); });
    }
}

bool UploadQueue::isLead(const MachineTransfer& transfer) const
{
    return !transfers_.empty() && transfers_.front().get() == &transfer;
}

void UploadQueue::showCurrentFile()
{
    const MachineTransfer& lead = *transfers_.front();
    transferFile_ = lead.batch.current();
    transferMachine_ = lead.batch.machine();
    emit transferSubjectChanged();
    // Uploading before the old progress goes, so that the transfer card stays on show.
    setUploading(true);
    setProgress(lead.progress);
}

void UploadQueue::showProgress(MachineTransfer& transfer, const std::optional<TransferProgress>& progress)
{
    transfer.progress = progress;
    if (isLead(transfer)) {
        setProgress(progress);
    }
    emit transfersChanged();
}

qsizetype UploadQueue::transferFileNumber() const
{
    if (transfers_.empty() || transfers_.front()->batch.isSingle()) {
        return 0;
    }
    return transfers_.front()->batch.position() + 1;
}

qsizetype UploadQueue::transferFileCount() const
{
    if (transfers_.empty() || transfers_.front()->batch.isSingle()) {
        return 0;
    }
    return transfers_.front()->batch.count();
}

void UploadQueue::recordUpload(const JobFile& file, const Machine& machine)
{
    history_.record(file, machine);
    // A file chosen alone became recent when chosen; watched files never do.
    if (batchSource_ == UploadSource::chosenFiles) {
        addRecentFile(file);
    }
}

void UploadQueue::finishFile(MachineTransfer& transfer, const BatchFileEnd& end)
{
    if (end.error) {
        // What the machine had asked for by the end, which may be more than the last value shown.
        if (transfer.progress || end.bytesSent > 0) {
            TransferProgress last
                = transfer.progress.value_or(TransferProgress{TransferProgress::Phase::uploading, 0, end.file.size, 0});
            last.bytesSent = end.bytesSent;
            showProgress(transfer, last);
        }
        return;
    }
    recordUpload(end.file, transfer.batch.machine());
    if (transfer.batch.advance()) {
        transfer.progress.reset();
        if (isLead(transfer)) {
            showCurrentFile();
        }
        emit transfersChanged();
    }
}

void UploadQueue::finishBatch(MachineTransfer& transfer, const BatchEnd& end)
{
    if (batchSource_ == UploadSource::watchedFolder && caught<ConnectionFailure>(end.error)) {
        waitForWatchedMachine(transfer);
        return;
    }
    endTransfer(transfer, end);
    emit transfersChanged();
    UploadOutcome outcome;
    switch (transfer.end) {
    case MachineTransfer::End::arrived:
        outcome = transfer.batch.outcome(UploadOutcome::End::arrived);
        break;
    case MachineTransfer::End::failed:
        outcome = transfer.batch.outcome(
            UploadOutcome::End::failed, UploadTexts::uploadFailure(end.error, transfer.batch.current()));
        outcome.failedFileBytesSent = transfer.progress ? transfer.progress->bytesSent : 0;
        break;
    case MachineTransfer::End::cancelled:
    case MachineTransfer::End::running:
    case MachineTransfer::End::waiting:
        outcome = transfer.batch.outcome(UploadOutcome::End::cancelled);
        break;
    }
    if (caught<ConnectionFailure>(end.error)) {
        // The badge and the list show what the upload found: the machine did not take the
        // connection (refused, unreachable, not accepted in time).
        machines_.updateStatus(ConnectionStatus::unavailable, transfer.batch.machine().id());
    }
    // Each machine's end is told as it comes; the last one after the upload as a whole ended.
    if (std::none_of(transfers_.cbegin(), transfers_.cend(),
            [](const std::unique_ptr<MachineTransfer>& other) { return other->isRunning(); })) {
        endUploads();
    }
    emit uploadsEnded(outcome);
}

void UploadQueue::waitForWatchedMachine(MachineTransfer& transfer)
{
    // The badge and the list show what the upload found, without an alert of its own; the watched
    // file waits for its machine instead of failing.
    transfer.end = MachineTransfer::End::waiting;
    machines_.updateStatus(ConnectionStatus::unavailable, transfer.batch.machine().id());
    emit transfersChanged();
    setUploading(false);
    setProgress(std::nullopt);
    feed_->waitForMachine(transfer.batch.current());
}

void UploadQueue::endTransfer(MachineTransfer& transfer, const BatchEnd& end)
{
    const JobFile& file = transfer.batch.current();
    if (end.outcome.end == UploadOutcome::End::arrived) {
        transfer.end = MachineTransfer::End::arrived;
        return;
    }
    if (!end.error || isCancellation(end.error) || isUploadCancelled(end.error)) {
        transfer.end = MachineTransfer::End::cancelled;
        if (!end.error) {
            // Cancelled between two files: the next one was not sent.
            showProgress(transfer, TransferProgress{TransferProgress::Phase::cancelled, 0, file.size, 0});
        } else {
            showProgress(transfer, cancelledProgress(transfer));
        }
        // A cancel of the task itself (the program going) is no news for the alert.
        if (!isCancellation(end.error)) {
            transfer.account = UploadTexts::batchAccount(transfer.batch, UploadError::cancelled().description(), false);
        }
        return;
    }
    transfer.end = MachineTransfer::End::failed;
    const QString reason = UploadTexts::uploadFailure(end.error, file);
    history_.recordFailure(file, transfer.batch.machine(), reason);
    transfer.account = UploadTexts::batchAccount(transfer.batch, reason, true);
}

void UploadQueue::endUploads()
{
    QStringList accounts;
    bool failed = false;
    for (const std::unique_ptr<MachineTransfer>& transfer : transfers_) {
        failed = failed || transfer->end == MachineTransfer::End::failed;
        if (transfers_.size() == 1) {
            accounts << transfer->account.value_or(QString());
        } else {
            accounts << UploadTexts::machineAccount(*transfer);
        }
    }
    if (failed) {
        setUploadFailure(accounts.join(QStringLiteral("\n\n")));
    }
    const bool told = std::any_of(transfers_.cbegin(), transfers_.cend(),
        [](const std::unique_ptr<MachineTransfer>& transfer) { return transfer->account.has_value(); });
    if (told) {
        // The card says "Cancelled" or "Upload failed", and the alert why, whoever cancelled.
        emit errorReported(accounts.join(QStringLiteral("\n\n")));
    }
    setUploading(false);
    feed_->releaseLater();
}

TransferProgress UploadQueue::cancelledProgress(const MachineTransfer& transfer)
{
    return TransferProgress{TransferProgress::Phase::cancelled, transfer.progress ? transfer.progress->bytesSent : 0,
        transfer.batch.current().size, 0.0};
}

void UploadQueue::cancelUpload()
{
    if (!isUploading_) {
        return;
    }
    // A cancel may end a transfer at once, and the last end closes the upload: each by its own.
    std::vector<MachineTransfer*> running;
    for (const std::unique_ptr<MachineTransfer>& transfer : transfers_) {
        if (transfer->isRunning() && transfer->task) {
            running.push_back(transfer.get());
        }
    }
    for (MachineTransfer* transfer : running) {
        transfer->task->cancel();
    }
}

void UploadQueue::cancelTransfer(qsizetype index)
{
    if (index < 0 || index >= transferCount()) {
        return;
    }
    MachineTransfer& transfer = *transfers_.at(index);
    if (transfer.isRunning() && transfer.task) {
        transfer.task->cancel();
    }
}

bool UploadQueue::hasRest() const
{
    return !isUploading_
        && std::any_of(transfers_.cbegin(), transfers_.cend(),
            [](const std::unique_ptr<MachineTransfer>& transfer) { return transfer->hasRest(); });
}

void UploadQueue::sendRest()
{
    if (!hasRest()) {
        return;
    }
    QList<UploadBatch> batches;
    for (const std::unique_ptr<MachineTransfer>& transfer : transfers_) {
        if (transfer->hasRest()) {
            batches.append(UploadBatch(transfer->batch.notArrived(), transfer->batch.machine()));
        }
    }
    // Each file that arrives becomes a recent file, as in a batch of several.
    startUpload(std::move(batches), UploadSource::chosenFiles);
}

// The watched folder

void UploadQueue::setFolderWatch(const QString& folder, bool on)
{
    feed_->setFolderWatch(folder, on);
}

void UploadQueue::startWatchedUpload(const JobFile& file, const Machine& machine)
{
    startUpload({UploadBatch({file}, machine)}, UploadSource::watchedFolder);
}

} // namespace quorvel
