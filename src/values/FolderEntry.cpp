#include "values/FolderEntry.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace quorvel {

namespace {

// From one stat(2) call, so that size, time and number describe the same moment of the file.
FolderEntry entryOf(const QString& name, const struct stat& status)
{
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
    // Read with readdir(3) and fstatat(2) rather than QDir: a folder of 100 000 files would cost
    // a file-information object each, sorted, only to be thrown away.
    DIR* const dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return std::nullopt;
    }
    QList<FolderEntry> entries;
    const int descriptor = ::dirfd(dir);
    while (const dirent* found = ::readdir(dir)) {
        if (found->d_type != DT_REG && found->d_type != DT_LNK && found->d_type != DT_UNKNOWN) {
            continue;
        }
        struct stat status { };
        if (::fstatat(descriptor, found->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
            entries.append(entryOf(QFile::decodeName(found->d_name), status));
        }
    }
    ::closedir(dir);
    return entries;
}

QList<FolderEntry> FolderEntry::look(const QString& folder, const QStringList& names)
{
    const QDir dir(folder);
    QList<FolderEntry> entries;
    for (const QString& name : names) {
        struct stat status { };
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &status) == 0 && S_ISREG(status.st_mode)) {
            entries.append(entryOf(name, status));
        }
    }
    return entries;
}

} // namespace quorvel
