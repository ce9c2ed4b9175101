#include "core/WatchedFolderFeed.h"

#include "base/QuorvelError.h"
#include "core/UploadTexts.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>
#include <QUrl>

namespace quorvel {

WatchedFolderFeed::WatchedFolderFeed(std::unique_ptr<FolderWatching> watching, AppPersistence& persistence,
    const MachineDirectory& machines, const UploadHistory& history, std::function<bool()> uploadRunning,
    QObject* parent)
    : QObject(parent),
      watching_(std::move(watching)),
      persistence_(persistence),
      machines_(machines),
      history_(history),
      uploadRunning_(std::move(uploadRunning))
{
    restart();
}

WatchedFolderFeed::~WatchedFolderFeed() = default;

void WatchedFolderFeed::setFolderWatch(const QString& folder, bool on)
{
    persistence_.setWatchedFolder(folder);
    persistence_.setWatchFolder(on);
    persistence_.defaults().sync();
    restart();
}

void WatchedFolderFeed::restart()
{
    const std::optional<QString> folder = persistence_.watchFolder() ? persistence_.watchedFolder() : std::nullopt;
    if (folder == folder_ && (watch_ || !folder)) {
        return;
    }
    // Files of another folder (or of a watch turned off) are not wanted any more.
    watch_.reset();
    queue_.clear();
    folder_ = folder;
    lastFile_.reset();
    if (folder_ && watching_) {
        watch_ = watching_->watch(*folder_, [this](const QString& path) { take(path); });
    }
    emit changed();
}

void WatchedFolderFeed::take(const QString& path)
{
    try {
        const JobFile file = JobFile::fromLocation(QUrl::fromLocalFile(path));
        queue_.add(file);
        lastFile_ = file.fileName();
    } catch (...) {
        // Gone again, or no longer a regular file, before it could be taken.
        emit noteRaised(UploadTexts::fileError(QFileInfo(path).fileName(), describeError(std::current_exception())));
        return;
    }
    emit changed();
    release();
}

void WatchedFolderFeed::releaseLater()
{
    if (releaseScheduled_ || queue_.waiting().isEmpty()) {
        return;
    }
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
    const std::optional<Machine> machine = machines_.selectedMachine();
    const QueueRelease release = queue_.takeNext(machine, uploadRunning_(), history_.records(), history_.now());
    if (release.upload) {
        emit fileReleased(*release.upload, *machine);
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

} // namespace quorvel
