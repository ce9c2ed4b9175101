#pragma once

#include <QDateTime>
#include <QJsonObject>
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

} // namespace quorvel
