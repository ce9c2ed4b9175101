/*
 * Turns upload records into JSON and back, hashes them, and searches a list of them for a recent
 * upload of the same file to the same machine. Writing and reading share the same member names,
 * and the time is stored as a number of seconds from the reference date. A stored value that does
 * not fit gives no record at all, not a half-filled one.
 */
#include "values/UploadRecord.h"

#include "base/JsonInteger.h"
#include "values/ReferenceDate.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace quorvel {

QJsonObject UploadRecord::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1StringView("machineID"), machineID);
    object.insert(QLatin1StringView("filePath"), filePath);
    object.insert(QLatin1StringView("fileSize"), fileSize);
    object.insert(QLatin1StringView("uploadedAt"), secondsSinceReferenceDate(uploadedAt));
    return object;
}

std::optional<UploadRecord> UploadRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue machineID = object.value(QLatin1StringView("machineID"));
    const QJsonValue filePath = object.value(QLatin1StringView("filePath"));
    const auto fileSize = jsonInteger(object.value(QLatin1StringView("fileSize")));
    const QJsonValue uploadedAt = object.value(QLatin1StringView("uploadedAt"));
    if (!machineID.isString() || !filePath.isString() || !fileSize || !uploadedAt.isDouble()) {
        return std::nullopt;
    }
    const auto time = dateFromReferenceSeconds(uploadedAt.toDouble());
    if (!time) {
        return std::nullopt;
    }
    return UploadRecord{
        .machineID = machineID.toString(), .filePath = filePath.toString(), .fileSize = *fileSize, .uploadedAt = *time};
}

size_t qHash(const UploadRecord& record, size_t seed) noexcept
{
    // Takes in the same fields as the defaulted operator==, so equal records hash alike, as QSet
    // and QHash need.
    return qHashMulti(seed, record.machineID, record.filePath, record.fileSize, record.uploadedAt);
}

std::optional<QDateTime> latestRecentUpload(const QList<UploadRecord>& records, const QString& machineID,
    const QString& filePath, qint64 fileSize, const QDateTime& now)
{
    const QDateTime cutOff = now.addSecs(-uploadDuplicateWindowSeconds);
    std::optional<QDateTime> latest;
    for (const UploadRecord& record : records) {
        // Records may come in any order. With now at noon on the 2nd, one from 12:00:00 on the 1st
        // counts and one from 11:59:59 does not.
        if (record.machineID == machineID && record.filePath == filePath && record.fileSize == fileSize
            && record.uploadedAt >= cutOff && (!latest || record.uploadedAt > *latest)) {
            latest = record.uploadedAt;
        }
    }
    return latest;
}

} // namespace quorvel
