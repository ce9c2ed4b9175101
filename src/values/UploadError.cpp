#include "values/UploadError.h"

#include "base/TranslatedText.h"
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
        //: %1 is the machine's or the program's reason.
        return translated("quorvel::UploadError", "The machine rejected the upload: %1").arg(message_);
    case Kind::invalidResponse:
        //: %1 says what was wrong with the response.
        return translated("quorvel::UploadError", "The machine returned an invalid response: %1").arg(message_);
    case Kind::cancelled:
        return translated("quorvel::UploadError", "The upload was cancelled.");
    case Kind::timedOut:
        return translated("quorvel::UploadError", "The machine did not respond before the upload timed out.");
    }
    return {};
}

} // namespace quorvel
