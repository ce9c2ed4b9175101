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
    selectedFiles_ = {file};
    if (preparer_) {
        // Replacing the handle stops the preparation of the file chosen before, unless an upload
        // waits for it. Its outcome is the upload's to report.
        preparationTask_ = preparer_->prepare(file, [](const std::exception_ptr&) {});
    }
    setSelectedFile(file);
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
    const std::optional<Machine>& machine = machines_.selectedMachine();
    return machine && history_.isRecentDuplicate(file, *machine);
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
    startUpload(UploadBatch(selectedFiles_, *machines_.selectedMachine()),
        selectedFiles_.size() == 1 ? UploadSource::chosenFile : UploadSource::chosenFiles);
}

void UploadQueue::startUpload(UploadBatch batch, UploadSource source)
{
    setTransferNote(std::nullopt);
    emit errorReported(std::nullopt);
    setUploadFailure(std::nullopt);
    batch_ = batch;
    batchSource_ = source;
    showCurrentFile();
    // Replacing the handle lets an earlier batch's reports go; this one's come in order.
    uploadTask_ = uploader_->upload(std::move(batch),
        BatchReports{[this](const TransferProgress& progress) { setProgress(progress); },
            [this](const BatchFileEnd& end) { finishFile(end); }},
        [this](const BatchEnd& end) { finishBatch(end); });
}

void UploadQueue::showCurrentFile()
{
    transferFile_ = batch_->current();
    transferMachine_ = batch_->machine();
    emit transferSubjectChanged();
    // Uploading before the old progress goes, so that the transfer card stays on show.
    setUploading(true);
    setProgress(std::nullopt);
}

qsizetype UploadQueue::transferFileNumber() const
{
    return batch_ && !batch_->isSingle() ? batch_->position() + 1 : 0;
}

qsizetype UploadQueue::transferFileCount() const
{
    return batch_ && !batch_->isSingle() ? batch_->count() : 0;
}

void UploadQueue::recordUpload(const JobFile& file, const Machine& machine)
{
    history_.record(file, machine);
    // A file chosen alone became recent when chosen; watched files never do.
    if (batchSource_ == UploadSource::chosenFiles) {
        addRecentFile(file);
    }
}

void UploadQueue::finishFile(const BatchFileEnd& end)
{
    if (end.error) {
        return;
    }
    recordUpload(end.file, batch_->machine());
    if (batch_->advance()) {
        showCurrentFile();
    }
}

void UploadQueue::finishBatch(const BatchEnd& end)
{
    const JobFile& file = batch_->current();
    if (end.outcome.end == UploadOutcome::End::arrived) {
        endBatch(batch_->outcome(UploadOutcome::End::arrived));
        return;
    }
    if (!end.error) {
        // Cancelled between two files: the next one was not sent.
        setProgress(TransferProgress{TransferProgress::Phase::cancelled, 0, file.size, 0});
        emit errorReported(UploadError::cancelled().description());
    } else if (isCancellation(end.error)) {
        setProgress(cancelledProgress(file));
    } else if (isUploadCancelled(end.error)) {
        // The card says "Cancelled" and the alert why the file did not arrive, whoever cancelled.
        emit errorReported(describeError(end.error));
        setProgress(cancelledProgress(file));
    } else {
        // The badge and the list show what the upload found, without an alert of its own: the
        // machine did not take the connection (refused, unreachable, not accepted in time).
        if (caught<ConnectionFailure>(end.error)) {
            machines_.updateStatus(ConnectionStatus::unavailable, batch_->machine().id());
            // The watched file waits for its machine instead of failing.
            if (batchSource_ == UploadSource::watchedFolder) {
                setUploading(false);
                setProgress(std::nullopt);
                feed_->waitForMachine(file);
                return;
            }
        }
        const QString reason = UploadTexts::uploadFailure(end.error, file);
        const QString failure = UploadTexts::batchFailure(*batch_, reason);
        setUploadFailure(failure);
        emit errorReported(failure);
        endBatch(batch_->outcome(UploadOutcome::End::failed, reason));
        return;
    }
    endBatch(batch_->outcome(UploadOutcome::End::cancelled));
}

void UploadQueue::endBatch(const UploadOutcome& outcome)
{
    setUploading(false);
    emit uploadsEnded(outcome);
    feed_->releaseLater();
}

TransferProgress UploadQueue::cancelledProgress(const JobFile& file) const
{
    return TransferProgress{TransferProgress::Phase::cancelled, progress_ ? progress_->bytesSent : 0, file.size, 0.0};
}

void UploadQueue::cancelUpload()
{
    if (isUploading_ && uploadTask_) {
        uploadTask_->cancel();
    }
}

// The watched folder

void UploadQueue::setFolderWatch(const QString& folder, bool on)
{
    feed_->setFolderWatch(folder, on);
}

void UploadQueue::startWatchedUpload(const JobFile& file, const Machine& machine)
{
    startUpload(UploadBatch({file}, machine), UploadSource::watchedFolder);
}

} // namespace quorvel
