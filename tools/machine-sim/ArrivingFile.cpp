#include "ArrivingFile.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::sim {

namespace {

constexpr qsizetype compareStep = 65536;

} // namespace

ArrivingFile::ArrivingFile(const QString& folder, const QString& name) : finalPath_(QDir(folder).filePath(name))
{
    // Hidden, and unique to this process and file: two uploads of one name at once must not share it.
    static int serial = 0;
    temporaryPath_ = QDir(folder).filePath(
        QStringLiteral(".%1.%2-%3.part").arg(name, QString::number(::getpid()), QString::number(++serial)));
    // The mode of any file the program makes: the user's umask decides.
    descriptor_ = ::open(QFile::encodeName(temporaryPath_).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor_ == -1) {
        fail();
    }
}

ArrivingFile::~ArrivingFile()
{
    if (descriptor_ != -1) {
        ::close(descriptor_);
        (void)::unlink(QFile::encodeName(temporaryPath_).constData());
    }
}

void ArrivingFile::fail()
{
    throw StorageError(std::strerror(errno));
}

// Not const: it changes the file the object stands for.
void ArrivingFile::write(qint64 offset, QByteArrayView bytes) // NOLINT(readability-make-member-function-const)
{
    const char* data = bytes.data();
    auto size = static_cast<std::size_t>(bytes.size());
    while (size > 0) {
        const ssize_t count = ::pwrite(descriptor_, data, size, offset);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
        }
        data += count;
        size -= static_cast<std::size_t>(count);
        offset += count;
    }
}

bool ArrivingFile::read(qint64 offset, char* target, qsizetype size) const
{
    while (size > 0) {
        const ssize_t count = ::pread(descriptor_, target, static_cast<std::size_t>(size), offset);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
        }
        if (count == 0) {
            return false;
        }
        target += count;
        size -= count;
        offset += count;
    }
    return true;
}

bool ArrivingFile::holds(qint64 offset, QByteArrayView bytes) const
{
    std::array<char, compareStep> stored{};
    for (qsizetype done = 0; done < bytes.size(); done += compareStep) {
        const qsizetype length = std::min(compareStep, bytes.size() - done);
        if (!read(offset + done, stored.data(), length)
            || std::memcmp(stored.data(), bytes.data() + done, length) != 0) {
            return false;
        }
    }
    return true;
}

void ArrivingFile::keep(qint64 size)
{
    if (::ftruncate(descriptor_, size) != 0 || ::fdatasync(descriptor_) != 0
        || ::rename(QFile::encodeName(temporaryPath_).constData(), QFile::encodeName(finalPath_).constData()) != 0) {
        fail();
    }
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace quorvel::sim
