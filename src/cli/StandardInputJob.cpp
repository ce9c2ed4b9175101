/*
 * Spools an input to an unnamed file and makes it reachable under a chosen name. The constructor
 * copies everything first, then creates a private folder holding a symbolic link to the open
 * descriptor. The link works only while that descriptor stays open, so one release takes back all
 * three, both on failure and at destruction.
 */
#include "cli/StandardInputJob.h"

#include "base/FileSystemError.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace quorvel {

namespace {

[[noreturn]] void fail(const QString& what, int error)
{
    throw FileSystemError(
        QStringLiteral("%1: %2").arg(what, QString::fromStdString(std::generic_category().message(error))));
}

// A file of the temporary folder that has no name from the start, or one whose name is gone at once
// where the file system cannot make such files.
int anonymousFile(const QByteArray& folder)
{
    const int descriptor = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        return descriptor;
    }
    QByteArray pattern = folder + "/quorvel-input-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) {
        fail(QFile::decodeName(folder), errno);
    }
    ::unlink(pattern.constData());
    return named;
}

void copyAll(int input, int output, const QString& spool)
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t read = ::read(input, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; nothing is lost by asking again.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            fail(QStringLiteral("standard input"), errno);
        }
        if (read == 0) {
            return;
        }
        // A write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped; an interrupted write counts as 0 bytes.
        for (ssize_t written = 0; written < read;) {
            const ssize_t wrote = ::write(output, buffer.data() + written, static_cast<std::size_t>(read - written));
            if (wrote < 0 && errno != EINTR) {
                fail(spool, errno);
            }
            written += wrote < 0 ? 0 : wrote;
        }
    }
}

} // namespace

StandardInputJob::StandardInputJob(const QString& name, int input)
{
    const QByteArray temporary = QFile::encodeName(QDir::tempPath());
    descriptor_ = anonymousFile(temporary);
    try {
        copyAll(input, descriptor_, QDir::tempPath());
        QByteArray folder = temporary + "/quorvel-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            fail(QDir::tempPath(), errno);
        }
        // Set only once the folder exists, so that release() never removes a folder that was not
        // made here.
        folder_ = QFile::decodeName(folder);
        path_ = folder_ + QLatin1Char('/') + name;
        // The process's own view of the descriptor opens the file that no folder lists.
        const QByteArray target = "/proc/self/fd/" + QByteArray::number(descriptor_);
        // Opening the link gives a file position of its own starting at 0, so the descriptor needs
        // no rewinding after the copy.
        if (::symlink(target.constData(), QFile::encodeName(path_).constData()) != 0) {
            fail(path_, errno);
        }
    } catch (...) {
        // No destructor runs for an object whose constructor threw.
        release();
        throw;
    }
}

StandardInputJob::~StandardInputJob()
{
    release();
}

void StandardInputJob::release()
{
    // The link goes before its folder, as rmdir removes only an empty one.
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
    }
    if (!folder_.isEmpty()) {
        ::rmdir(QFile::encodeName(folder_).constData());
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    path_.clear();
    folder_.clear();
    descriptor_ = -1;
}

} // namespace quorvel
