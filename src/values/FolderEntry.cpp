#include "values/FolderEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorvel {

namespace {

// One stat(2) call, so that size, time and number describe the same moment of the file.
std::optional<FolderEntry> entryOf(const QDir& dir, const QString& name)
{
    struct stat status { };
    if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FolderEntry{
        .name = name,
        .size = qint64(status.st_size),
        .modifiedAt = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        .fileID = quint64(status.st_ino),
    };
}

} // namespace

std::optional<QList<FolderEntry>> FolderEntry::list(const QString& folder)
{
    // QDir lists an unreadable folder as empty; that must not look like every file went away.
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        return std::nullopt;
    }
    const QDir dir(folder);
    QList<FolderEntry> entries;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (std::optional<FolderEntry> entry = entryOf(dir, name)) {
            entries.append(std::move(*entry));
        }
    }
    return entries;
}

QList<FolderEntry> FolderEntry::look(const QString& folder, const QStringList& names)
{
    const QDir dir(folder);
    QList<FolderEntry> entries;
    for (const QString& name : names) {
        if (std::optional<FolderEntry> entry = entryOf(dir, name)) {
            entries.append(std::move(*entry));
        }
    }
    return entries;
}

} // namespace quorvel
