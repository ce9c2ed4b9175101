#include "values/UploadNotice.h"

#include "base/TranslatedText.h"

namespace quorvel {

namespace {

UploadNotice arrivedNotice(const UploadOutcome& outcome)
{
    if (outcome.fileCount == 1 && outcome.arrivedFiles.size() == 1) {
        //: %1 is the file's name, %2 the machine's.
        const QString body = translated("quorvel::UploadNotice", "“%1” arrived on %2.");
        return UploadNotice{translated("quorvel::UploadNotice", "Upload finished"),
            body.arg(outcome.arrivedFiles.constFirst(), outcome.machineName)};
    }
    //: %1 is the number of files (two or more), %2 the machine's name.
    const QString body = translated("quorvel::UploadNotice", "%1 files arrived on %2.");
    return UploadNotice{translated("quorvel::UploadNotice", "Uploads finished"),
        body.arg(QString::number(outcome.arrivedFiles.size()), outcome.machineName)};
}

UploadNotice failedNotice(const UploadOutcome& outcome)
{
    //: %1 is the file's name, %2 the machine's, %3 the reason.
    QString body = translated("quorvel::UploadNotice", "“%1” did not reach %2: %3")
                       .arg(outcome.failedFile, outcome.machineName, outcome.errorText);
    if (outcome.fileCount > 1) {
        //: %1 and %2 are numbers of files.
        body += QLatin1Char('\n')
            + translated("quorvel::UploadNotice", "%1 of %2 files arrived.")
                  .arg(QString::number(outcome.arrivedFiles.size()), QString::number(outcome.fileCount));
    }
    return UploadNotice{translated("quorvel::UploadNotice", "Upload failed"), body};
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
