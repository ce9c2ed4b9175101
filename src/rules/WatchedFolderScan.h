#pragma once

#include "values/FolderEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

// Decides which job files of a watched folder are ready to be taken: those that appeared or were
// replaced after watching began and then kept their size, modification time and file number for
// the settle time. Each version of a file is ready once. Two ways in: whole listings (a folder
// that sends no change notices, or a rescan after notices were lost), and the notices of single
// files (closed after writing, written to, gone) with a look at just that file. A file that is
// written to waits for its next close before it settles again.
// Holds no clock and touches no file: the caller lists the folder and says when.
class WatchedFolderScan {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // baseline: the folder as watching begins; its files count as taken already.
    WatchedFolderScan(const QList<FolderEntry>& baseline, std::chrono::milliseconds settleTime);

    // Takes in a new listing made at now. Returns the files that became ready, the one that
    // settled first first, equal moments by name.
    [[nodiscard]] QList<FolderEntry> update(const QList<FolderEntry>& entries, TimePoint now);

    // The writer closed the file, or it was renamed in: `entry` is how it looked at now (nothing
    // when it went again). It settles from now.
    void closed(const QString& name, const std::optional<FolderEntry>& entry, TimePoint now);
    // A second look at the files of `names`, made at now: those of them that are in `entries`
    // settle on as in update(); the others went away. Returns the files that became ready.
    [[nodiscard]] QList<FolderEntry> recheck(
        const QStringList& names, const QList<FolderEntry>& entries, TimePoint now);
    // The file is being written (again) or went away: it waits for its next close.
    void forget(const QString& name) { settling_.remove(name); }
    void setSettleTime(std::chrono::milliseconds time) { settleTime_ = time; }
    // The files whose settle time is over at now: look at them again (recheck).
    [[nodiscard]] QStringList due(TimePoint now) const;

    // When the earliest file still settling becomes ready if it stays unchanged; nothing while
    // none settles. The folder should be listed again then.
    [[nodiscard]] std::optional<TimePoint> nextSettleTime() const;

    // A job file's extension (any letter case), and none of the names that programs give files
    // they are still writing or hide: a leading ".", a trailing "~", ".tmp" or ".part".
    [[nodiscard]] static bool isWatchedName(const QString& name);

private:
    struct Version {
        qint64 size;
        qint64 modifiedAt;
        quint64 fileID;
        bool operator==(const Version&) const = default;
    };
    struct Settling {
        FolderEntry entry;
        TimePoint since;
    };
    [[nodiscard]] static Version versionOf(const FolderEntry& entry);
    // Takes in how the file looked at now; true when it became ready.
    bool look(const FolderEntry& entry, TimePoint now);
    [[nodiscard]] static QList<FolderEntry> inSettleOrder(QList<Settling> ready);

    std::chrono::milliseconds settleTime_;
    // The version last taken (or found at the start) under each name. Kept when the file goes
    // away, so that a folder that is briefly empty (a network share reconnecting) brings nothing
    // back that was taken already.
    QHash<QString, Version> taken_;
    QHash<QString, Settling> settling_;
};

} // namespace quorvel
