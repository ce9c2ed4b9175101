#pragma once

#include "values/UploadRecord.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvel {

// One upload that ended with an error: the file, the machine and the moment it ended, as for an
// arrival, and why it did not arrive. Kept apart from the records of arrivals, which the
// duplicate rule reads.
struct FailedUpload {
    UploadRecord upload;
    QString reason;

    // The record's members and "reason", all required; unknown members are ignored.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<FailedUpload> fromJson(const QJsonValue& value);

    bool operator==(const FailedUpload&) const = default;
};

} // namespace quorvel
