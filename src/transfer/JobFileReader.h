#pragma once

#include "core/JobFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stop_token>

namespace quorvel {

// A job file's bytes and their MD5 digest (32 lower-case hexadecimal digits).
struct JobFileContents {
    QByteArray data;
    QString md5;
};

// Reads a job file for its upload. Blocking file work: call it on a worker, never on a network
// thread.
class JobFileReader {
public:
    // Validates the name again, opens the file without blocking (a FIFO without a writer would
    // wait for ever), checks on the opened descriptor that it is a regular file (the path may
    // have become a FIFO or a device since it was chosen), then reads and digests the whole file.
    // Throws JobFileError, FileSystemError naming the file, or CancellationError once `stop` is
    // requested (checked between pieces).
    [[nodiscard]] static JobFileContents read(const JobFile& file, std::stop_token stop);
};

// How an uploader reads its file; JobFileReader::read unless a test needs a slower one.
using JobFileReading = std::function<JobFileContents(const JobFile&, std::stop_token)>;

} // namespace quorvel
