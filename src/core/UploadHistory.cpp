/*
 * Keeps arrived and failed uploads as two separate stored lists, the latest recorded at the front,
 * and merges them for display. Nothing is cached here: each call reads the stored list afresh, and
 * recording writes the whole list back.
 */
#include "core/UploadHistory.h"

#include <algorithm>

namespace quorvel {

namespace {

// Trimming cuts from the back, so the oldest recorded go first: with limit 3, d put before c, b, a
// leaves d, c, b.
template <typename T> QList<T> prepended(QList<T> list, T value, qsizetype limit)
{
    list.prepend(std::move(value));
    if (list.size() > limit) {
        list.resize(limit);
    }
    return list;
}

} // namespace

QList<UploadRecord> UploadHistory::records() const
{
    return persistence_.uploads().value_or(QList<UploadRecord>{});
}

bool UploadHistory::isRecentDuplicate(const JobFile& file, const Machine& machine) const
{
    // Failed uploads are not consulted, so a failure alone never makes a file a duplicate.
    return latestRecentUpload(records(), machine.id(), file.id(), file.size, clock_()).has_value();
}

UploadRecord UploadHistory::recordNow(const JobFile& file, const Machine& machine) const
{
    return UploadRecord{machine.id(), file.id(), file.size, clock_()};
}

void UploadHistory::record(const JobFile& file, const Machine& machine)
{
    persistence_.setUploads(prepended(records(), recordNow(file, machine), recordLimit));
}

void UploadHistory::recordFailure(const JobFile& file, const Machine& machine, const QString& reason)
{
    persistence_.setFailedUploads(prepended(persistence_.failedUploads().value_or(QList<FailedUpload>{}),
        FailedUpload{recordNow(file, machine), reason}, failureLimit));
}

QList<HistoryEntry> UploadHistory::entries(const AppPersistence& persistence)
{
    QList<HistoryEntry> entries;
    for (const UploadRecord& record : persistence.uploads().value_or(QList<UploadRecord>{})) {
        entries.append(HistoryEntry{record, std::nullopt});
    }
    for (const FailedUpload& failed : persistence.failedUploads().value_or(QList<FailedUpload>{})) {
        entries.append(HistoryEntry{failed.upload, failed.reason});
    }
    // Stable, so at equal times arrived uploads stay ahead of failed ones, each group in its
    // stored order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const HistoryEntry& a, const HistoryEntry& b) { return a.upload.uploadedAt > b.upload.uploadedAt; });
    return entries;
}

} // namespace quorvel
