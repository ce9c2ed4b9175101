/*
 * Stores a failed upload as the upload record's own JSON object with the reason added beside its
 * members, and reads both back from that one object.
 */
#include "values/FailedUpload.h"

#include <QJsonValue>

namespace quorvel {

namespace {

constexpr QLatin1StringView reasonMember("reason");

} // namespace

QJsonObject FailedUpload::toJson() const
{
    QJsonObject object = upload.toJson();
    object.insert(reasonMember, reason);
    return object;
}

std::optional<FailedUpload> FailedUpload::fromJson(const QJsonValue& value)
{
    std::optional<UploadRecord> upload = UploadRecord::fromJson(value);
    // A value that is no object becomes an empty one here, so its reason is undefined.
    const QJsonValue reason = value.toObject().value(reasonMember);
    if (!upload || !reason.isString()) {
        return std::nullopt;
    }
    return FailedUpload{std::move(*upload), reason.toString()};
}

} // namespace quorvel
