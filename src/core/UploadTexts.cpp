#include "core/UploadTexts.h"

#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "base/InertText.h"
#include "base/QuorvelError.h"
#include "values/UploadError.h"

#include <QStringList>

namespace quorvel {

QString UploadTexts::uploadLock()
{
    return QCoreApplication::translate("quorvel::UploadLock", uploadLockSource);
}

QString UploadTexts::fileError(const QString& fileName, const QString& reason)
{
    return tr("Could not read “%1”: %2").arg(inertText(fileName), reason);
}

QString UploadTexts::locationError(const QUrl& location, const std::exception_ptr& error)
{
    // The system's own text ("No such file or directory") does not say which file it means.
    if (const std::optional<FileSystemError> fileError = caught<FileSystemError>(error)) {
        return UploadTexts::fileError(location.fileName(QUrl::FullyDecoded), fileError->description());
    }
    return describeError(error);
}

QString UploadTexts::locationErrorAmongSeveral(const QUrl& location, const std::exception_ptr& error)
{
    const QString text = locationError(location, error);
    const QString name = location.fileName(QUrl::FullyDecoded);
    return text.contains(name) ? text : tr("%1: %2").arg(name, text);
}

QString UploadTexts::uploadFailure(const std::exception_ptr& error, const JobFile& file)
{
    if (const std::optional<UploadError> uploadError = caught<UploadError>(error)) {
        // The uploader refuses an empty file before it connects: the machine rejected nothing.
        if (uploadError->kind() == UploadError::Kind::rejected
            && uploadError->message() == file.fileName() + QStringLiteral(" is empty.")) {
            return tr("%1 is empty.").arg(inertText(file.fileName()));
        }
    }
    if (const std::optional<FileSystemError> fileError = caught<FileSystemError>(error)) {
        return UploadTexts::fileError(file.fileName(), fileError->description());
    }
    return describeError(error);
}

QString UploadTexts::batchAccount(const UploadBatch& batch, const QString& reason, bool failed)
{
    if (batch.isSingle()) {
        return reason;
    }
    QStringList lines;
    lines << (failed ? tr("\u201C%1\u201D did not arrive: %2").arg(batch.current().fileName(), reason) : reason);
    const QStringList arrived = batch.arrivedNames();
    if (arrived.isEmpty()) {
        lines << tr("None of the %1 files arrived.").arg(batch.count());
    } else {
        lines << tr("Arrived (%1 of %2): %3.")
                     .arg(arrived.size())
                     .arg(batch.count())
                     .arg(arrived.join(QStringLiteral(", ")));
    }
    // A failed file is named above; a cancelled one was cut short, and counts as not sent.
    QStringList notSent;
    for (const JobFile& file : batch.notArrived().mid(failed ? 1 : 0)) {
        notSent << file.fileName();
    }
    if (!notSent.isEmpty()) {
        lines << tr("Not sent (%1): %2.").arg(notSent.size()).arg(notSent.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

QString UploadTexts::machineAccount(const MachineTransfer& transfer)
{
    const UploadBatch& batch = transfer.batch;
    QString account;
    if (transfer.account) {
        account = *transfer.account;
    } else if (batch.isSingle()) {
        account = tr("Arrived.");
    } else {
        account = tr("All %1 files arrived.").arg(batch.count());
    }
    return tr("%1: %2").arg(batch.machine().name, account);
}

} // namespace quorvel
