/*
 * Tracks a batch with two counters: position_ is the index of the file on its way, arrived_ the
 * number already through. The name list and the outcome are read from them.
 */
#include "rules/UploadBatch.h"

namespace quorvel {

UploadBatch::UploadBatch(QList<JobFile> files, Machine machine) : files_(std::move(files)), machine_(std::move(machine))
{
    Q_ASSERT(!files_.isEmpty());
}

bool UploadBatch::advance()
{
    // Set before the check for the last file: with three files, the third call leaves arrived_ at
    // 3 and position_ at 2, so current() stays valid.
    arrived_ = position_ + 1;
    if (position_ + 1 >= files_.size()) {
        return false;
    }
    ++position_;
    return true;
}

QStringList UploadBatch::arrivedNames() const
{
    QStringList names;
    for (qsizetype index = 0; index < arrived_; ++index) {
        names << files_.at(index).fileName();
    }
    return names;
}

UploadOutcome UploadBatch::outcome(UploadOutcome::End end, const QString& errorText) const
{
    UploadOutcome result;
    result.end = end;
    result.machineName = machine_.name;
    result.arrivedFiles = arrivedNames();
    result.fileCount = count();
    if (end == UploadOutcome::End::failed) {
        result.failedFile = current().fileName();
        result.errorText = errorText;
    }
    return result;
}

} // namespace quorvel
