#include "values/UploadError.h"

namespace quorvel {

UploadError UploadError::rejected(QString message)
{
    return {Kind::rejected, std::move(message)};
}

UploadError UploadError::invalidResponse(QString message)
{
    return {Kind::invalidResponse, std::move(message)};
}

UploadError UploadError::cancelled()
{
    return {Kind::cancelled, QString()};
}

UploadError UploadError::timedOut()
{
    return {Kind::timedOut, QString()};
}

QString UploadError::errorDescription() const
{
    switch (kind_) {
    case Kind::rejected:
        return QStringLiteral("The machine rejected the upload: ") + message_;
    case Kind::invalidResponse:
        return QStringLiteral("The machine returned an invalid response: ") + message_;
    case Kind::cancelled:
        return QStringLiteral("The upload was cancelled.");
    case Kind::timedOut:
        return QStringLiteral("The machine did not respond before the upload timed out.");
    }
    return {};
}

} // namespace quorvel
