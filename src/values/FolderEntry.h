#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// One regular file of a folder as it was when the folder was listed.
struct FolderEntry {
    QString name;
    qint64 size = 0;
    // Nanoseconds since the epoch.
    qint64 modifiedAt = 0;
    // The file system's number of the file (inode): a file renamed over this name brings another
    // one even when size and time match.
    quint64 fileID = 0;

    // The regular files (symbolic links followed) of the folder; nothing when the folder cannot be
    // read. A file that goes away while the folder is read is left out.
    [[nodiscard]] static std::optional<QList<FolderEntry>> list(const QString& folder);
    // Those of the named files of the folder that are regular files now.
    [[nodiscard]] static QList<FolderEntry> look(const QString& folder, const QStringList& names);

    bool operator==(const FolderEntry&) const = default;
};

} // namespace quorvel
