#pragma once

#include "values/FolderEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

// Decides, from successive listings of a watched folder, which job files are ready to be taken:
// those that appeared or were replaced after watching began and then kept their size,
// modification time and file number for the settle time. Each version of a file is ready once.
// Holds no clock and touches no file: the caller lists the folder and says when.
class WatchedFolderScan {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // baseline: the folder as watching begins; its files count as taken already.
    WatchedFolderScan(const QList<FolderEntry>& baseline, std::chrono::milliseconds settleTime);

    // Takes in a new listing made at now. Returns the files that became ready, the one that
    // settled first first, equal moments by name.
    [[nodiscard]] QList<FolderEntry> update(const QList<FolderEntry>& entries, TimePoint now);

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

    std::chrono::milliseconds settleTime_;
    // The version last taken (or found at the start) under each name. Kept when the file goes
    // away, so that a folder that is briefly empty (a network share reconnecting) brings nothing
    // back that was taken already.
    QHash<QString, Version> taken_;
    QHash<QString, Settling> settling_;
};

} // namespace quorvel
