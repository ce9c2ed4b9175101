/*
 * Loads a whole job file into memory and digests it in the same pass, one piece at a time, so that
 * a stop request can end the work between two reads. The name and the opened descriptor are
 * checked before any byte is read, and a failure leaves by exception, so no partial contents are
 * returned.
 */
#include "transfer/JobFileReader.h"

#include "base/FileSystemError.h"
#include "core/JobFileError.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {

namespace {

// Small enough that a stop request is seen within milliseconds.
constexpr qsizetype pieceSize = qsizetype(1) << 20;

// Takes the error number by value, so building the text cannot disturb it.
FileSystemError systemError(const QString& path, int error)
{
    return FileSystemError(
        QStringLiteral("%1: %2").arg(path, QString::fromStdString(std::generic_category().message(error))));
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) { }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(descriptor_); }

    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested()) {
        throw CancellationError();
    }
}

} // namespace

JobFileContents JobFileReader::read(const JobFile& file, std::stop_token stop)
{
    JobFile::validateName(file.fileName());
    const QString path = file.url.toLocalFile();
    const int opened = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        throw systemError(path, errno);
    }
    // Wrapped only after the check above, so the destructor never closes a negative descriptor.
    const Descriptor descriptor(opened);
    struct stat status { };
    if (::fstat(descriptor.get(), &status) != 0) {
        throw systemError(path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileSystemError(QStringLiteral("%1 is not a regular file.").arg(path));
    }

    JobFileContents contents;
    QCryptographicHash digest(QCryptographicHash::Md5);
    // Room for the last read's whole piece, so that the buffer is never moved.
    contents.data.reserve(qsizetype(status.st_size) + pieceSize);
    for (;;) {
        // Checked before the first read too, so a stop requested early ends even an empty file
        // with CancellationError.
        throwIfStopped(stop);
        const qsizetype offset = contents.data.size();
        // Grows by a full piece, then shrinks to what was read. A file of 1.5 MiB reserves 2.5
        // MiB, which the last pass, reading 0 bytes at offset 1.5 MiB, just fills.
        contents.data.resize(offset + pieceSize);
        const ssize_t count = ::read(descriptor.get(), contents.data.data() + offset, std::size_t(pieceSize));
        if (count < 0) {
            // Saved first, because the resize below may change errno. An interrupted read drops
            // its unused piece and tries again at the same offset.
            const int error = errno;
            if (error == EINTR) {
                contents.data.resize(offset);
                continue;
            }
            throw systemError(path, error);
        }
        contents.data.resize(offset + count);
        if (count == 0) {
            break;
        }
        // Hashes only the bytes this pass added; a short read is fine, as the next offset follows
        // from the data size.
        digest.addData(QByteArrayView(contents.data).sliced(offset));
    }
    contents.md5 = QString::fromLatin1(digest.result().toHex());
    return contents;
}

} // namespace quorvel
