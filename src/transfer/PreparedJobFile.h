#pragma once

#include "transfer/PreparationListener.h"
#include "values/JobFile.h"

#include <QByteArray>
#include <QString>

#include <compare>
#include <memory>
#include <span>
#include <stop_token>

#include <sys/types.h>
#include <sys/uio.h>

namespace quorvel {

// What the file system says a file's contents are: the same device, inode, size and modification
// time mean the same bytes (as far as it can tell). The change time, which no program can set
// back, tells a file whose modification time was put back apart.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;

    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 reads the 0 of a defaulted <=> as a pointer.
    auto operator<=>(const FileIdentity&) const = default;
    // Alike but for the change time, which a mere chmod moves too.
    [[nodiscard]] bool sameContents(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

class DigestCache;

// A job file opened once for its uploads: the open descriptor, its size and MD5 digest, and the
// identity it was digested with. Immutable, so any number of uploads share one (by shared_ptr)
// and read chunks from it on any thread. Every call that touches the file blocks: the file pool
// only, never a network thread.
class PreparedJobFile {
public:
    // Validates the name again, opens the file without blocking (a FIFO without a writer would
    // wait for ever), checks on the opened descriptor that it is a regular file (the path may
    // have become a FIFO or a device since it was chosen), then digests it in one streaming pass
    // of 1 MiB pieces. Throws JobFileError, FileSystemError naming the file, FileSystemError
    // changed() when its size or time moved while it was digested, or CancellationError once
    // `stop` is requested (checked between pieces). `listener` hears of the opened file and of
    // every piece digested. With a cache, a trusted file whose identity is in it is not read at
    // all, and a trusted file's digest goes into it.
    [[nodiscard]] static std::shared_ptr<const PreparedJobFile> open(
        const JobFile& file, std::stop_token stop, PreparationListener& listener, DigestCache* cache = nullptr);

    PreparedJobFile(const PreparedJobFile&) = delete;
    PreparedJobFile& operator=(const PreparedJobFile&) = delete;
    ~PreparedJobFile();

    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] qint64 size() const { return identity_.size; }
    // 32 lower-case hexadecimal digits.
    [[nodiscard]] const QString& md5() const { return md5_; }
    [[nodiscard]] const FileIdentity& identity() const { return identity_; }
    // Whether the digest stands for every file with this identity (device, inode, size, both
    // times): the file is on a local file system, and its last change was stamped before the
    // digest began by more than the file system's time steps, so that a write during or after
    // the digest cannot have kept the times it was stamped with.
    [[nodiscard]] bool digestTrusted() const { return digestTrusted_; }

    // The `length` bytes at `offset` (inside size()). Throws changed() when the file has become
    // shorter, or FileSystemError naming the file when it cannot be read.
    [[nodiscard]] QByteArray read(qint64 offset, qsizetype length) const;
    // Fills the pieces, in order, with the bytes from `offset` on (inside size()) in as few
    // system calls as the kernel allows; the same failures. The pieces are used up meanwhile.
    void read(qint64 offset, std::span<iovec> pieces) const;
    // Throws changed() when the file's size or modification time is no longer the one it was
    // digested with, or its path names another file (device or inode) now: the machine may then
    // get bytes that do not match the digest. A path that no longer exists is no change.
    void checkUnchanged() const;

    // "PATH changed while it was being uploaded."
    [[nodiscard]] static QString changedText(const QString& path);

    // The identity of an opened file or of a path; FileSystemError naming it when it has none.
    [[nodiscard]] static FileIdentity identityOf(int descriptor, const QString& path);
    [[nodiscard]] static FileIdentity identityOf(const QString& path);

private:
    PreparedJobFile(int descriptor, QString path, FileIdentity identity);

    [[noreturn]] void throwChanged() const;

    int descriptor_;
    QString path_;
    FileIdentity identity_;
    QString md5_;
    bool digestTrusted_ = false;
};

using PreparedJobFilePtr = std::shared_ptr<const PreparedJobFile>;

} // namespace quorvel
