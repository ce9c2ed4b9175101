#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// One upload that finished without error.
struct UploadRecord {
    QString machineID;
    QString filePath;
    qint64 fileSize = 0;
    QDateTime uploadedAt;

    [[nodiscard]] QJsonObject toJson() const;
    // All four members are required; unknown members are ignored.
    [[nodiscard]] static std::optional<UploadRecord> fromJson(const QJsonValue& value);

    bool operator==(const UploadRecord&) const = default;
};

[[nodiscard]] size_t qHash(const UploadRecord& record, size_t seed = 0) noexcept;

// How long an earlier upload of the same file to the same machine counts as a duplicate.
inline constexpr qint64 uploadDuplicateWindowSeconds = 86400;

// The time of the latest record of the file (path and size) going to the machine no earlier than
// uploadDuplicateWindowSeconds before now (a record exactly that old still counts), if any.
[[nodiscard]] std::optional<QDateTime> latestRecentUpload(const QList<UploadRecord>& records, const QString& machineID,
    const QString& filePath, qint64 fileSize, const QDateTime& now);

} // namespace quorvel
