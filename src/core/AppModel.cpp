/*
 * Joins the machine directory, the upload queue and the file inspections into the one object the
 * windows observe. Most signals of the directory and the queue are passed on unchanged, and their
 * errors end up in the single error message. The model itself keeps the state of the confirmation
 * sheet and the rapid rate's limits. Sending a file again spans two steps: it selects the machine
 * and asks for the file to be opened, and the sheet follows when the queue reports the opened
 * files.
 */
#include "core/AppModel.h"

#include "base/AddressAndPort.h"
#include "core/ObservedField.h"
#include "core/UploadTexts.h"
#include "values/CncFilename.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvel {

AppModel::AppModel(ModelServices services, std::unique_ptr<AppPersistence> persistence, Clock clock, QObject* parent)
    : QObject(parent), persistence_(std::move(persistence))
{
    // The directory and the queue both receive a reference to the store, and the queue one to the
    // directory, so they are built in this order.
    machines_ = std::make_unique<MachineDirectory>(
        std::move(services.discoverer), std::move(services.connector), *persistence_);
    uploads_ = std::make_unique<UploadQueue>(*machines_,
        UploadQueue::Services{std::move(services.uploader), std::move(services.fileOpener),
            std::move(services.preparer), std::move(services.folderWatching)},
        *persistence_, std::move(clock));
    inspections_ = std::make_unique<JobInspections>(std::move(services.inspector));

    const MachineDirectory* machines = machines_.get();
    connect(machines, &MachineDirectory::machinesChanged, this, &AppModel::machinesChanged);
    connect(machines, &MachineDirectory::selectedMachineChanged, this, &AppModel::selectedMachineChanged);
    connect(machines, &MachineDirectory::isDiscoveringChanged, this, &AppModel::isDiscoveringChanged);
    connect(machines, &MachineDirectory::moreMachinesAnnouncedChanged, this, &AppModel::moreMachinesAnnouncedChanged);
    connect(machines, &MachineDirectory::isCheckingConnectionChanged, this, &AppModel::isCheckingConnectionChanged);
    connect(machines, &MachineDirectory::errorReported, this, &AppModel::setErrorMessage);

    const UploadQueue* uploads = uploads_.get();
    // First: whoever hears of the new files finds them being read.
    connect(uploads, &UploadQueue::selectedFileChanged, this, [this] { inspections_->follow(selectedFiles()); });
    // Qt calls directly connected slots in the order they were connected, which puts this after
    // the inspections' connection above.
    connect(uploads, &UploadQueue::selectedFileChanged, this, &AppModel::selectedFileChanged);
    connect(uploads, &UploadQueue::recentFilesChanged, this, &AppModel::recentFilesChanged);
    connect(uploads, &UploadQueue::filesOpened, this, &AppModel::openSheetSentAgain);
    connect(uploads, &UploadQueue::progressChanged, this, &AppModel::progressChanged);
    connect(uploads, &UploadQueue::isUploadingChanged, this, &AppModel::isUploadingChanged);
    connect(uploads, &UploadQueue::uploadFailureChanged, this, &AppModel::uploadFailureChanged);
    connect(uploads, &UploadQueue::transferSubjectChanged, this, &AppModel::transferSubjectChanged);
    connect(uploads, &UploadQueue::transferNoteChanged, this, &AppModel::transferNoteChanged);
    connect(uploads, &UploadQueue::transfersChanged, this, &AppModel::transfersChanged);
    connect(uploads, &UploadQueue::destinationsChanged, this, &AppModel::destinationsChanged);
    // The destinations depend on the machine list and the selection too, so a change to either is
    // announced as a change of destinations as well.
    connect(machines, &MachineDirectory::machinesChanged, this, &AppModel::destinationsChanged);
    connect(machines, &MachineDirectory::selectedMachineChanged, this, &AppModel::destinationsChanged);
    connect(uploads, &UploadQueue::watchedFolderChanged, this, &AppModel::watchedFolderChanged);
    connect(uploads, &UploadQueue::uploadsEnded, this, &AppModel::uploadsEnded);
    connect(uploads, &UploadQueue::errorReported, this, &AppModel::setErrorMessage);
}

// Members are destroyed in reverse order of declaration: the inspections, then the queue, then the
// directory it refers to, and the store last.
AppModel::~AppModel() = default;

void AppModel::setErrorMessage(const std::optional<QString>& message)
{
    changeField(*this, errorMessage_, message, &AppModel::errorMessageChanged);
}

void AppModel::setShowConfirmation(bool show)
{
    changeField(*this, showConfirmation_, show, &AppModel::showConfirmationChanged);
}

std::optional<QString> AppModel::remotePath() const
{
    if (!selectedFile()) {
        return std::nullopt;
    }
    return remotePath(*selectedFile());
}

QString AppModel::remotePath(const JobFile& file)
{
    return CncFilename::remotePath(file.fileName());
}

void AppModel::prepareUpload()
{
    // Duplicates are not checked here; upload() asks about them when the user confirms.
    if (!selectedMachine() || !selectedFile() || isUploading()) {
        return;
    }
    setShowConfirmation(true);
}

void AppModel::upload(bool duplicateConfirmed)
{
    // Checked before the sheet is closed: an upload that is refused, such as an unconfirmed
    // duplicate, leaves the sheet open.
    if (!uploads_->mayUpload(duplicateConfirmed)) {
        return;
    }
    setShowConfirmation(false);
    uploads_->uploadSelected();
}

void AppModel::sendAgain(const QString& filePath, const QString& machineID)
{
    // The running upload's machine stays selected.
    if (isUploading()) {
        setErrorMessage(UploadTexts::uploadLock());
        return;
    }
    // The list is asked first, so a machine that is still known is selected as it stands;
    // otherwise its id is read as an address and port.
    if (const std::optional<Machine> listed = machines_->listedMachine(machineID)) {
        selectMachine(*listed);
    } else {
        const AddressAndPort at = AddressAndPort::read(machineID);
        // A record the store mangled: no sheet for some other machine.
        if (at.fault != AddressAndPort::Fault::none || !at.port) {
            return;
        }
        addManualMachine(at.address, *at.port);
    }
    // Set before the files are opened, because openSheetSentAgain compares the opened location
    // with it. A second call before the first file has opened replaces the awaited one.
    sendingAgain_ = QUrl::fromLocalFile(filePath);
    openFiles({*sendingAgain_});
}

void AppModel::openSheetSentAgain(const QList<OpenedLocation>& opened)
{
    // Cleared by whichever opening reports first, matching or not. If other files are reported
    // before the awaited one, the sheet does not open for it later.
    const std::optional<QUrl> awaited = std::exchange(sendingAgain_, std::nullopt);
    // Only once the file sent again was chosen: not when it was refused, replaced by other files
    // or kept off the card by an upload that began meanwhile.
    if (awaited && opened.size() == 1 && opened.constFirst().location == *awaited && opened.constFirst().file
        && selectedFile() == opened.constFirst().file) {
        // Still goes through the usual conditions, so no sheet opens without a machine or during
        // an upload.
        prepareUpload();
    }
}

QString AppModel::fileErrorText(const QString& fileName, const QString& reason)
{
    return UploadTexts::fileError(fileName, reason);
}

double AppModel::rapidMillimetresPerMinute() const
{
    return persistence_->rapidMillimetresPerMinute();
}

void AppModel::setRapidMillimetresPerMinute(double rate)
{
    // std::clamp would let NaN through, and since NaN equals nothing, the comparison below would
    // not stop it from being stored.
    if (std::isnan(rate)) {
        return;
    }
    // Clamped before the comparison: with the highest rate already stored, a still higher one
    // becomes equal to it and neither writes nor signals.
    rate = std::clamp(rate, AppPersistence::leastRapidRate, AppPersistence::mostRapidRate);
    if (rate == rapidMillimetresPerMinute()) {
        return;
    }
    // Stored before the signal, since the getter reads the store and listeners would otherwise get
    // the old rate.
    persistence_->setRapidMillimetresPerMinute(rate);
    emit rapidMillimetresPerMinuteChanged();
}

} // namespace quorvel
