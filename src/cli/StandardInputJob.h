#pragma once

#include <QString>

#include <unistd.h>

namespace quorvel {

// A job read from standard input to its end, spooled to a temporary file that no folder lists, so
// that the program's memory stays the same whatever the job's size and nothing is left behind when
// it ends. The engine reads it through a link named as the job in a private temporary folder,
// which goes with the object.
class StandardInputJob {
public:
    // Throws FileSystemError when the spool cannot be written or the input cannot be read.
    explicit StandardInputJob(const QString& name, int input = STDIN_FILENO);
    StandardInputJob(const StandardInputJob&) = delete;
    StandardInputJob& operator=(const StandardInputJob&) = delete;
    ~StandardInputJob();

    // The link, whose last component is the job's name.
    [[nodiscard]] const QString& path() const { return path_; }

private:
    void release();

    int descriptor_ = -1;
    QString folder_;
    QString path_;
};

} // namespace quorvel
