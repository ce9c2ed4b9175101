/*
 * Turns folder listings and notices about single files into files that are ready, by way of two
 * maps keyed by name: settling_ holds the files being timed, taken_ the version last given out.
 * update(), closed() and recheck() pass what they see through look(), which starts, restarts or
 * ends the timing. When look() returns true, the entry is still in settling_ and its caller has to
 * take it out.
 */
#include "rules/WatchedFolderScan.h"

#include "values/JobFile.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace quorvel {

WatchedFolderScan::WatchedFolderScan(const QList<FolderEntry>& baseline, std::chrono::milliseconds settleTime)
    : settleTime_(settleTime)
{
    for (const FolderEntry& entry : baseline) {
        if (isWatchedName(entry.name)) {
            taken_.insert(entry.name, versionOf(entry));
        }
    }
}

bool WatchedFolderScan::look(const FolderEntry& entry, TimePoint now)
{
    const Version version = versionOf(entry);
    const auto taken = taken_.constFind(entry.name);
    if (taken != taken_.cend() && *taken == version) {
        // Back to the version taken before, e.g. a change that was undone.
        settling_.remove(entry.name);
        return false;
    }
    const auto settling = settling_.find(entry.name);
    // A new name, or a change in size, time or file number, starts the time over. With a settle
    // time of 2 s, a file first seen at 0 s and seen changed at 1.5 s is ready at 3.5 s at the
    // earliest.
    if (settling == settling_.end() || versionOf(settling->entry) != version) {
        settling_.insert(entry.name, Settling{entry, now});
        return false;
    }
    if (now - settling->since < settleTime_) {
        return false;
    }
    // The settling_ entry is left for the caller, since inSettleOrder() still needs its start
    // time.
    taken_.insert(entry.name, version);
    return true;
}

QList<FolderEntry> WatchedFolderScan::update(const QList<FolderEntry>& entries, TimePoint now)
{
    QSet<QString> present;
    QList<Settling> ready;
    for (const FolderEntry& entry : entries) {
        if (!isWatchedName(entry.name)) {
            continue;
        }
        present.insert(entry.name);
        if (look(entry, now)) {
            ready.append(settling_.take(entry.name));
        }
    }
    // A file that went away while settling starts again when it comes back.
    for (auto settling = settling_.begin(); settling != settling_.end();) {
        // Both branches yield the following iterator, so erasing does not break the loop.
        settling = present.contains(settling.key()) ? std::next(settling) : settling_.erase(settling);
    }
    return inSettleOrder(std::move(ready));
}

void WatchedFolderScan::closed(const QString& name, const std::optional<FolderEntry>& entry, TimePoint now)
{
    // Removed first, so that look() times the file from now even if its version is the same as
    // before. For that reason look() cannot return true below, and its result is not needed.
    settling_.remove(name);
    if (entry && isWatchedName(name)) {
        look(*entry, now);
    }
}

QList<FolderEntry> WatchedFolderScan::recheck(
    const QStringList& names, const QList<FolderEntry>& entries, TimePoint now)
{
    QList<Settling> ready;
    QSet<QString> present;
    for (const FolderEntry& entry : entries) {
        // A name that stopped settling in the meantime, for instance through forget(), is not
        // started again here.
        if (!isWatchedName(entry.name) || !settling_.contains(entry.name)) {
            continue;
        }
        present.insert(entry.name);
        if (look(entry, now)) {
            ready.append(settling_.take(entry.name));
        }
    }
    for (const QString& name : names) {
        if (!present.contains(name)) {
            settling_.remove(name);
        }
    }
    return inSettleOrder(std::move(ready));
}

QStringList WatchedFolderScan::due(TimePoint now) const
{
    QStringList names;
    for (auto settling = settling_.cbegin(); settling != settling_.cend(); ++settling) {
        if (now - settling->since >= settleTime_) {
            names.append(settling.key());
        }
    }
    // QHash iterates in no defined order; sorting makes the result repeatable.
    names.sort();
    return names;
}

QList<FolderEntry> WatchedFolderScan::inSettleOrder(QList<Settling> ready)
{
    std::sort(ready.begin(), ready.end(), [](const Settling& left, const Settling& right) {
        return std::tie(left.since, left.entry.name) < std::tie(right.since, right.entry.name);
    });
    QList<FolderEntry> files;
    files.reserve(ready.size());
    for (const Settling& settling : ready) {
        files.append(settling.entry);
    }
    return files;
}

std::optional<WatchedFolderScan::TimePoint> WatchedFolderScan::nextSettleTime() const
{
    std::optional<TimePoint> earliest;
    for (const Settling& settling : settling_) {
        if (!earliest || settling.since < *earliest) {
            earliest = settling.since;
        }
    }
    if (!earliest) {
        return std::nullopt;
    }
    // Can lie before the current time when a file is due but has not been looked at again.
    return *earliest + settleTime_;
}

bool WatchedFolderScan::isWatchedName(const QString& name)
{
    if (name.startsWith(u'.') || name.endsWith(u'~') || name.endsWith(QLatin1StringView(".tmp"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1StringView(".part"), Qt::CaseInsensitive)) {
        return false;
    }
    return JobFile::hasAcceptedExtension(name);
}

WatchedFolderScan::Version WatchedFolderScan::versionOf(const FolderEntry& entry)
{
    // The file number tells a replacement apart even when size and modification time are equal.
    return Version{entry.size, entry.modifiedAt, entry.fileID};
}

} // namespace quorvel
