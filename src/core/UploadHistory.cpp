#include "core/UploadHistory.h"

namespace quorvel {

QList<UploadRecord> UploadHistory::records() const
{
    return persistence_.uploads().value_or(QList<UploadRecord>{});
}

bool UploadHistory::isRecentDuplicate(const JobFile& file, const Machine& machine) const
{
    return latestRecentUpload(records(), machine.id(), file.id(), file.size, clock_()).has_value();
}

void UploadHistory::record(const JobFile& file, const Machine& machine)
{
    QList<UploadRecord> updated = records();
    updated.prepend(UploadRecord{machine.id(), file.id(), file.size, clock_()});
    if (updated.size() > recordLimit) {
        updated.resize(recordLimit);
    }
    persistence_.setUploads(updated);
}

} // namespace quorvel
