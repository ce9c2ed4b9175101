#pragma once

#include <QList>
#include <QString>

#include <asio/awaitable.hpp>

namespace quorvel {

// One change notice of a watched folder.
struct FolderNotice {
    enum class Kind {
        // The writer closed the file, or it was renamed into the folder.
        closed,
        // The file was created or written to: it is still open.
        writing,
        // The file was deleted or renamed away.
        gone,
        // Notices were lost, or the folder itself was deleted, moved or changed its rights: only a
        // whole listing tells what it holds now.
        rescan,
    };
    Kind kind = Kind::rescan;
    // The file's name in the folder; empty for rescan.
    QString name;

    bool operator==(const FolderNotice&) const = default;
};

// The change notices of one folder (its own files only, not those of its subfolders).
class FolderNotices {
public:
    virtual ~FolderNotices() = default;

    // Starts the notices of the folder, or starts them anew (the folder may have been made again):
    // true when they come, false when this folder gives none. Blocking: may run on another thread
    // while next() is not waiting.
    [[nodiscard]] virtual bool watch(const QString& folder) = 0;
    // The notices that came since the last call, in order, waiting for at least one. On the
    // executor the notices were made for; cancelled, throws.
    [[nodiscard]] virtual asio::awaitable<QList<FolderNotice>> next() = 0;
};

} // namespace quorvel
