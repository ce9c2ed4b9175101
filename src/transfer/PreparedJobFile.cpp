#include "transfer/PreparedJobFile.h"

#include "base/FileSystemError.h"
#include "base/NetworkFileSystem.h"
#include "base/QuorvelError.h"
#include "transfer/DigestCache.h"
#include "values/JobFileError.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {

namespace {

// Small enough that a stop request is seen within milliseconds, and all the digest ever holds.
constexpr qsizetype pieceSize = qsizetype(1) << 20;

FileSystemError systemError(const QString& path, int error)
{
    return FileSystemError(
        QStringLiteral("%1: %2").arg(path, QString::fromStdString(std::generic_category().message(error))));
}

constexpr qint64 nanosecondsPerSecond = 1'000'000'000;

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * nanosecondsPerSecond + qint64(time.tv_nsec);
}

FileIdentity identityFrom(const struct stat& status)
{
    return FileIdentity{
        status.st_dev, status.st_ino, qint64(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

qint64 nowNanoseconds()
{
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// Whether a write after `digestBegan` must have stamped the file with other times than these.
// The kernel stamps from its coarse clock (a few milliseconds a tick, at most 10); file systems
// with whole-second stamps (or two-second ones) show no nanoseconds.
bool stampedBefore(const FileIdentity& identity, qint64 digestBegan)
{
    const bool wholeSeconds = identity.modifiedNanoseconds % nanosecondsPerSecond == 0
        && identity.changedNanoseconds % nanosecondsPerSecond == 0;
    const qint64 margin = wholeSeconds ? 2 * nanosecondsPerSecond : 20'000'000;
    return std::max(identity.modifiedNanoseconds, identity.changedNanoseconds) <= digestBegan - margin;
}

// Up to `length` bytes at `offset`, fewer only at the end of the file.
qsizetype readAt(int descriptor, const QString& path, char* data, qsizetype length, qint64 offset)
{
    // pread takes its own offset and leaves the descriptor's position alone, which lets several
    // threads read through one descriptor.
    qsizetype done = 0;
    while (done < length) {
        const ssize_t count = ::pread(descriptor, data + done, std::size_t(length - done), off_t(offset + done));
        if (count < 0) {
            if (errno == EINTR) {
                // A signal interrupted the call before it read anything, so the same range is
                // asked for again.
                continue;
            }
            throw systemError(path, errno);
        }
        if (count == 0) {
            break;
        }
        done += count;
    }
    return done;
}

} // namespace

PreparedJobFile::PreparedJobFile(int descriptor, QString path, FileIdentity identity)
    : descriptor_(descriptor), path_(std::move(path)), identity_(identity)
{ }

// The object owns the descriptor, so it stays open until the last shared pointer is gone.
PreparedJobFile::~PreparedJobFile()
{
    ::close(descriptor_);
}

std::shared_ptr<const PreparedJobFile> PreparedJobFile::open(
    const JobFile& file, std::stop_token stop, PreparationListener& listener, DigestCache* cache)
{
    JobFile::validateName(file.fileName());
    QString path = file.url.toLocalFile();
    const qint64 began = nowNanoseconds();
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        throw systemError(path, errno);
    }
    struct stat status { };
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw systemError(path, error);
    }
    // From here on the descriptor is closed with the object, whatever is thrown.
    std::unique_ptr<PreparedJobFile> prepared(new PreparedJobFile(descriptor, std::move(path), identityFrom(status)));
    if (!S_ISREG(status.st_mode)) {
        throw FileSystemError(QStringLiteral("%1 is not a regular file.").arg(prepared->path_));
    }
    listener.opened(prepared->size());
    // Another host may write a file on a network file system without its times showing it.
    const bool trusted = stampedBefore(prepared->identity_, began)
        && !isOnNetworkFileSystem(std::filesystem::path(QFile::encodeName(prepared->path_).toStdString()));
    if (trusted && cache) {
        if (std::optional<QString> known = cache->find(prepared->identity_)) {
            prepared->md5_ = std::move(*known);
            prepared->digestTrusted_ = true;
            listener.digested(prepared->size());
            return prepared;
        }
    }

    QCryptographicHash digest(QCryptographicHash::Md5);
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (qint64 offset = 0; offset < prepared->size(); offset += pieceSize) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        const qsizetype wanted = qsizetype(std::min<qint64>(pieceSize, prepared->size() - offset));
        if (readAt(descriptor, prepared->path_, piece.data(), wanted, offset) != wanted) {
            prepared->throwChanged();
        }
        digest.addData(QByteArrayView(piece).first(wanted));
        listener.digested(offset + wanted);
    }
    prepared->checkUnchanged();
    prepared->md5_ = QString::fromLatin1(digest.result().toHex());
    // Not even a chmod meanwhile: the digest then stands for this identity alone.
    prepared->digestTrusted_ = trusted && identityOf(descriptor, prepared->path_) == prepared->identity_;
    if (prepared->digestTrusted_ && cache) {
        cache->remember(prepared->identity_, prepared->md5_);
    }
    return prepared;
}

QByteArray PreparedJobFile::read(qint64 offset, qsizetype length) const
{
    // The buffer may start uninitialized because it is returned only when every byte was filled.
    QByteArray bytes(length, Qt::Uninitialized);
    if (readAt(descriptor_, path_, bytes.data(), length, offset) != length) {
        throwChanged();
    }
    return bytes;
}

void PreparedJobFile::read(qint64 offset, std::span<iovec> pieces) const
{
    while (!pieces.empty()) {
        const int count = int(std::min<std::size_t>(pieces.size(), IOV_MAX));
        const ssize_t got = ::preadv(descriptor_, pieces.data(), count, off_t(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemError(path_, errno);
        }
        if (got == 0) {
            throwChanged();
        }
        offset += got;
        auto left = std::size_t(got);
        while (!pieces.empty() && left >= pieces.front().iov_len) {
            left -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (left > 0) {
            pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + left;
            pieces.front().iov_len -= left;
        }
    }
}

void PreparedJobFile::checkUnchanged() const
{
    if (!identityOf(descriptor_, path_).sameContents(identity_)) {
        throwChanged();
    }
    // A file saved anew under the same path is another file, while the descriptor still reads
    // the old one. A path that is gone leaves only the bytes that were digested.
    struct stat status { };
    if (::stat(QFile::encodeName(path_).constData(), &status) == 0
        && (status.st_dev != identity_.device || status.st_ino != identity_.inode)) {
        throwChanged();
    }
}

QString PreparedJobFile::changedText(const QString& path)
{
    return QStringLiteral("%1 changed while it was being uploaded.").arg(path);
}

void PreparedJobFile::throwChanged() const
{
    throw FileSystemError(changedText(path_));
}

FileIdentity PreparedJobFile::identityOf(int descriptor, const QString& path)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0) {
        throw systemError(path, errno);
    }
    return identityFrom(status);
}

// stat follows symbolic links as open() does, so the result can be compared with that of a
// descriptor opened through the same path.
FileIdentity PreparedJobFile::identityOf(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        throw systemError(path, errno);
    }
    return identityFrom(status);
}

} // namespace quorvel
