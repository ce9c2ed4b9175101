#include "values/UploadNotice.h"

namespace quorvel {

namespace {

UploadNotice arrivedNotice(const UploadOutcome& outcome)
{
    if (outcome.fileCount == 1 && outcome.arrivedFiles.size() == 1) {
        return UploadNotice{QStringLiteral("Upload finished"),
            QStringLiteral("“%1” arrived on %2.").arg(outcome.arrivedFiles.constFirst(), outcome.machineName)};
    }
    return UploadNotice{QStringLiteral("Uploads finished"),
        QStringLiteral("%1 files arrived on %2.").arg(outcome.arrivedFiles.size()).arg(outcome.machineName)};
}

UploadNotice failedNotice(const UploadOutcome& outcome)
{
    QString body
        = QStringLiteral("“%1” did not reach %2: %3").arg(outcome.failedFile, outcome.machineName, outcome.errorText);
    if (outcome.fileCount > 1) {
        body += QStringLiteral("\n%1 of %2 files arrived.").arg(outcome.arrivedFiles.size()).arg(outcome.fileCount);
    }
    return UploadNotice{QStringLiteral("Upload failed"), body};
}

} // namespace

std::optional<UploadNotice> uploadNotice(const UploadOutcome& outcome, bool mainWindowActive, bool noticesEnabled)
{
    if (mainWindowActive || !noticesEnabled) {
        return std::nullopt;
    }
    switch (outcome.end) {
    case UploadOutcome::End::arrived:
        return arrivedNotice(outcome);
    case UploadOutcome::End::failed:
        return failedNotice(outcome);
    case UploadOutcome::End::cancelled:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quorvel
