#pragma once

#include "core/MachineTransfer.h"
#include "rules/UploadBatch.h"
#include "values/JobFile.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <exception>

namespace quorvel {

// What the window says about chosen files and uploads, in the user's language.
class UploadTexts {
    Q_DECLARE_TR_FUNCTIONS(quorvel::UploadTexts)

public:
    // Why the controls that would change the running upload's machine or file do nothing now.
    static constexpr const char* uploadLockSource
        = QT_TRANSLATE_NOOP("quorvel::UploadLock", "An upload is running. Wait for it to end or cancel it first.");
    [[nodiscard]] static QString uploadLock();

    // "Could not read “part.nc”: Permission denied", the name isolated from the words around it.
    [[nodiscard]] static QString fileError(const QString& fileName, const QString& reason);
    // Why the location is no job file, naming the file where the system's own text does not.
    [[nodiscard]] static QString locationError(const QUrl& location, const std::exception_ptr& error);
    // The same among several locations: each text names its file.
    [[nodiscard]] static QString locationErrorAmongSeveral(const QUrl& location, const std::exception_ptr& error);
    // Why the upload of file failed.
    [[nodiscard]] static QString uploadFailure(const std::exception_ptr& error, const JobFile& file);
    // How a batch that stopped early ended: the reason (for a failure naming the file that did not
    // arrive), then, with several files, which arrived and which were not sent.
    [[nodiscard]] static QString batchAccount(const UploadBatch& batch, const QString& reason, bool failed);
    // One machine's end among several: its name, then its account, or that its files arrived.
    [[nodiscard]] static QString machineAccount(const MachineTransfer& transfer);
};

} // namespace quorvel
