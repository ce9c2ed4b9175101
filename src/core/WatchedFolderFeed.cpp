/*
 * Turns files found in a watched folder into uploads, one at a time, for one stored machine. The
 * watch hands paths to take(), which queues them; release() pulls out the next file that may go
 * and announces it with fileReleased. The owner of the upload answers with releaseLater() once
 * another may go, or with waitForMachine() when the connection was not taken. While waitingFor_ is
 * set, release() does nothing and the retry timer drives checkMachine() and machineChecked() until
 * the machine answers or the limit has passed.
 */
#include "core/WatchedFolderFeed.h"

#include "base/QuorvelError.h"
#include "core/UploadTexts.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>
#include <QUrl>

namespace quorvel {

WatchedFolderFeed::WatchedFolderFeed(std::unique_ptr<FolderWatching> watching, AppPersistence& persistence,
    MachineDirectory& machines, const UploadHistory& history, std::function<bool()> uploadRunning, QObject* parent)
    : QObject(parent),
      watching_(std::move(watching)),
      persistence_(persistence),
      machines_(machines),
      history_(history),
      uploadRunning_(std::move(uploadRunning))
{
    if (watching_) {
        if (const std::optional<std::chrono::seconds> settleTime = persistence_.watchSettleTime()) {
            watching_->setSettleTime(*settleTime);
        }
        retryTimer_.setInterval(watching_->timings().retryInterval);
    }
    connect(&retryTimer_, &QTimer::timeout, this, &WatchedFolderFeed::checkMachine);
    connect(&machines_, &MachineDirectory::machinesChanged, this, &WatchedFolderFeed::changed);
    // Comes last, so that the stored settle time is set before the first watch starts.
    restart();
}

// Members go in reverse order of declaration: watch_ and check_, whose callbacks use this object,
// are dropped before the queue and the other state.
WatchedFolderFeed::~WatchedFolderFeed() = default;

void WatchedFolderFeed::setFolderWatch(const QString& folder, bool on)
{
    persistence_.setWatchedFolder(folder);
    persistence_.setWatchFolder(on);
    persistence_.defaults().sync();
    // Reads the folder and the switch back from persistence, so both have to be stored before.
    restart();
}

void WatchedFolderFeed::setMachine(const std::optional<Machine>& machine)
{
    persistence_.setWatchedFolderMachine(machine);
    persistence_.defaults().sync();
    // The status was seen on the machine chosen before. Queued files are kept and go to the new
    // one, which stopWaiting() makes possible by lifting the block on release().
    seenStatus_.reset();
    stopWaiting();
    emit changed();
    releaseLater();
}

void WatchedFolderFeed::setTimes(std::chrono::seconds settleTime, std::chrono::minutes retryLimit)
{
    // Compared before the new value is stored, or the two would always be equal. The retry limit
    // needs no such step: machineChecked() reads it afresh, so a change also counts for a wait
    // already under way.
    const bool newSettleTime = std::optional(settleTime) != persistence_.watchSettleTime();
    persistence_.setWatchSettleTime(settleTime);
    persistence_.setWatchRetryLimit(retryLimit);
    persistence_.defaults().sync();
    if (newSettleTime && watching_) {
        watching_->setSettleTime(settleTime);
    }
}

std::optional<Machine> WatchedFolderFeed::machine() const
{
    std::optional<Machine> stored = persistence_.watchedFolderMachine();
    if (!stored) {
        return std::nullopt;
    }
    if (std::optional<Machine> listed = machines_.listedMachine(stored->id())) {
        return listed;
    }
    // The list does not hold this machine, so the result of the last wait is the newest status
    // known.
    stored->status = seenStatus_.value_or(stored->status);
    return stored;
}

void WatchedFolderFeed::restart()
{
    const std::optional<QString> folder = persistence_.watchFolder() ? persistence_.watchedFolder() : std::nullopt;
    // Nothing to do when this folder is already watched, or none was and none is wanted. A folder
    // without a running watch goes on, so that the watch is tried again.
    if (folder == folder_ && (watch_ || !folder)) {
        return;
    }
    // Files of another folder (or of a watch turned off) are not wanted any more.
    watch_.reset();
    queue_.clear();
    lastFile_.reset();
    stopWaiting();
    folder_ = folder;
    // Taken as readable until the new watch reports otherwise; the old folder's answer does not
    // count here.
    readable_ = true;
    if (folder_ && watching_) {
        watch_ = watching_->watch(
            *folder_, [this](const QString& path) { take(path); },
            [this](bool readable) {
                readable_ = readable;
                emit changed();
            });
    }
    emit changed();
}

void WatchedFolderFeed::take(const QString& path)
{
    // Example: released at 12:00:00 and ended at 12:00:40, a file modified at 12:00:20 counts as
    // changed while sent, one modified at 12:01:00 as an ordinary new version. The second of slack
    // below admits file times coarser than the clock.
    bool changedWhileSent = false;
    try {
        const JobFile file = JobFile::fromLocation(QUrl::fromLocalFile(path));
        // Changed after it was taken for the upload before: that upload may hold the old bytes.
        changedWhileSent = sent_ && sent_->id() == file.id() && file.modifiedAt && sent_->modifiedAt
            && *file.modifiedAt > *sent_->modifiedAt && *file.modifiedAt >= sentAt_.addSecs(-1)
            && (!sentEndedAt_.isValid() || *file.modifiedAt <= sentEndedAt_);
        queue_.add(file, changedWhileSent);
        lastFile_ = file.fileName();
        if (changedWhileSent) {
            // The release this was compared with is dealt with; resent_ makes release() raise the
            // note again when the file goes.
            sent_.reset();
            resent_ = file.id();
            emit noteRaised(resentNote(file));
        }
    } catch (...) {
        // Gone again, or no longer a regular file, before it could be taken.
        emit noteRaised(UploadTexts::fileError(QFileInfo(path).fileName(), describeError(std::current_exception())));
        return;
    }
    emit changed();
    release();
}

QString WatchedFolderFeed::resentNote(const JobFile& file)
{
    return tr("“%1” changed while it was being sent: it goes again.").arg(file.fileName());
}

void WatchedFolderFeed::releaseLater()
{
    // The first call that finds no upload running marks the end of the last one. This comes before
    // the early return, because take() needs the time even when the queue is empty.
    if (sent_ && !sentEndedAt_.isValid() && !uploadRunning_()) {
        sentEndedAt_ = QDateTime::currentDateTimeUtc();
    }
    if (releaseScheduled_ || queue_.waiting().isEmpty()) {
        return;
    }
    // Several calls before the event loop turns share one queued release.
    releaseScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            releaseScheduled_ = false;
            release();
        },
        Qt::QueuedConnection);
}

void WatchedFolderFeed::release()
{
    if (waitingFor_) {
        return;
    }
    const std::optional<Machine> target = machine();
    const QueueRelease release = queue_.takeNext(target, uploadRunning_(), history_.records(), history_.now());
    if (release.upload) {
        // Set before the signal, so that a slot calling back into this object finds the new file.
        // An invalid sentEndedAt_ means that its upload has not ended.
        sent_ = release.upload;
        sentAt_ = QDateTime::currentDateTimeUtc();
        sentEndedAt_ = QDateTime();
        emit fileReleased(*release.upload, *target);
        // The upload's start cleared the card's line: it says again why this one goes again.
        if (resent_ == release.upload->id()) {
            resent_.reset();
            emit noteRaised(resentNote(*release.upload));
        }
    }
    if (!release.skipped.isEmpty()) {
        QStringList reasons;
        for (const SkippedJobFile& skipped : release.skipped) {
            reasons << skipped.reason;
        }
        emit noteRaised(reasons.join(QLatin1Char('\n')));
    }
    if (!release.skipped.isEmpty() || release.upload) {
        emit changed();
    }
}

void WatchedFolderFeed::waitForMachine(const JobFile& file)
{
    queue_.putBack(file);
    if (!sentEndedAt_.isValid()) {
        sentEndedAt_ = QDateTime::currentDateTimeUtc();
    }
    // Set before machine() is called below, so that a machine missing from the list is kept with
    // this status.
    seenStatus_ = ConnectionStatus::unavailable;
    // A further failure during the same wait keeps the first start time, so it does not extend the
    // limit.
    if (!waitingFor_) {
        waitingFor_ = machine();
        waitingSince_ = history_.now();
        retryTimer_.start();
    }
    emit changed();
}

void WatchedFolderFeed::checkMachine()
{
    // A tick that comes while the last check still runs is passed over, so checks do not pile up.
    if (!waitingFor_ || check_) {
        return;
    }
    check_ = machines_.checkOnly(*waitingFor_, [this](const std::exception_ptr& error) { machineChecked(error); });
}

void WatchedFolderFeed::machineChecked(const std::exception_ptr& error)
{
    check_.reset();
    if (!waitingFor_) {
        return;
    }
    if (!error) {
        // The list shows it back, as the card does.
        machines_.updateStatus(ConnectionStatus::connected, waitingFor_->id());
        seenStatus_ = ConnectionStatus::connected;
        // Has to come before release(), which returns at once while waitingFor_ is set, and after
        // the last use of waitingFor_ above.
        stopWaiting();
        emit changed();
        release();
        return;
    }
    // The limit is looked at only after a failed check. With 10 minutes, a failure at 599 seconds
    // leaves the timer running and one at 600 gives up.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(persistence_.watchRetryLimit());
    if (waitingSince_.secsTo(history_.now()) < limit.count()) {
        return;
    }
    QStringList notes;
    for (const JobFile& file : queue_.waiting()) {
        // tr() fills in %n; the two-argument arg() then replaces both places in one pass, so a
        // file name containing "%2" stays as it is.
        notes << tr("“%1” was not sent: %2 did not answer for %n minute(s).", nullptr,
            int(persistence_.watchRetryLimit().count()))
                     .arg(file.fileName(), waitingFor_->name);
    }
    // All waiting files are for the same machine, so they are given up together. The notes are
    // built first because they need the queue and waitingFor_.
    queue_.clear();
    stopWaiting();
    emit noteRaised(notes.join(QLatin1Char('\n')));
    emit changed();
}

void WatchedFolderFeed::stopWaiting()
{
    waitingFor_.reset();
    retryTimer_.stop();
    check_.reset();
}

} // namespace quorvel
