#include "rules/WatchedFileQueue.h"

#include <algorithm>

namespace quorvel {

namespace {

// The record's rule (machine, path, size, window) leaves out the modification time. A watched
// file is often saved anew with the same size (a changed feed rate), and must not be dropped
// then: the machine would run the old program. So a file modified after its latest such upload
// counts as changed.
bool wentUnchanged(
    const JobFile& file, const Machine& machine, const QList<UploadRecord>& records, const QDateTime& now)
{
    const std::optional<QDateTime> uploadedAt = latestRecentUpload(records, machine.id(), file.id(), file.size, now);
    return uploadedAt && (!file.modifiedAt || *file.modifiedAt <= *uploadedAt);
}

QString skipReason(const JobFile& file, const Machine& machine)
{
    return QStringLiteral("“%1” was not uploaded again: it went to %2 unchanged in the last 24 hours.")
        .arg(file.fileName(), machine.name);
}

} // namespace

void WatchedFileQueue::add(const JobFile& file, bool changedWhileSent)
{
    waiting_.removeIf([&file](const JobFile& waiting) { return waiting.id() == file.id(); });
    waiting_.append(file);
    if (changedWhileSent) {
        resent_.insert(file.id());
    } else {
        resent_.remove(file.id());
    }
}

void WatchedFileQueue::putBack(const JobFile& file)
{
    if (std::none_of(waiting_.cbegin(), waiting_.cend(),
            [&file](const JobFile& waiting) { return waiting.id() == file.id(); })) {
        waiting_.prepend(file);
    }
}

QueueRelease WatchedFileQueue::takeNext(
    const std::optional<Machine>& machine, bool uploadRunning, const QList<UploadRecord>& records, const QDateTime& now)
{
    QueueRelease release;
    if (!machine || uploadRunning) {
        return release;
    }
    while (!waiting_.isEmpty()) {
        JobFile file = waiting_.takeFirst();
        if (resent_.remove(file.id()) || !wentUnchanged(file, *machine, records, now)) {
            release.upload = std::move(file);
            break;
        }
        release.skipped.append(SkippedJobFile{file, skipReason(file, *machine)});
    }
    return release;
}

} // namespace quorvel
