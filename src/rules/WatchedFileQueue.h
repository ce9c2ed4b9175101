#pragma once

#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quorvel {

// A file that the queue dropped instead of giving it out, and the line that says why.
struct SkippedJobFile {
    JobFile file;
    QString reason;
    bool operator==(const SkippedJobFile&) const = default;
};

// What one call of WatchedFileQueue::takeNext gives out.
struct QueueRelease {
    // The file to upload now, if any.
    std::optional<JobFile> upload;
    // The files dropped on the way to it, in queue order.
    QList<SkippedJobFile> skipped;
};

// The files taken from the watched folder that wait for their upload, in the order they became
// ready. They wait while no machine is selected or another upload runs and go out one at a time.
class WatchedFileQueue {
public:
    // Appends the file. An older version of it that still waits (same path) gives way: only the
    // latest is worth uploading. A file that changed while it was being sent is sent again
    // whatever the records say (its record is younger than its change).
    void add(const JobFile& file, bool changedWhileSent = false);
    // Puts the file back at the front, as it was (a machine that did not answer).
    void putBack(const JobFile& file);

    // Unless machine is nothing or an upload runs, removes and returns the first waiting file
    // that did not already go to the machine unchanged: records (the stored upload records) hold
    // it with the same path and size within the duplicate window before now, and it was not
    // modified after that upload. Such files are removed as skipped.
    [[nodiscard]] QueueRelease takeNext(const std::optional<Machine>& machine, bool uploadRunning,
        const QList<UploadRecord>& records, const QDateTime& now);

    [[nodiscard]] const QList<JobFile>& waiting() const { return waiting_; }
    void clear()
    {
        waiting_.clear();
        resent_.clear();
    }

private:
    QList<JobFile> waiting_;
    // The paths of waiting files that changed while they were being sent.
    QSet<QString> resent_;
};

} // namespace quorvel
