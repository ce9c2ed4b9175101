#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// How an upload, or a batch of uploads to one machine, ended.
struct UploadOutcome {
    enum class End { arrived, failed, cancelled };

    End end = End::arrived;
    QString machineName;
    // The names of the files that arrived, in upload order.
    QStringList arrivedFiles;
    // With failed: the name of the file that did not arrive, and the error's text.
    QString failedFile;
    QString errorText;
    // How many files the batch held (1 for a single upload).
    qsizetype fileCount = 1;
    // With failed: what the machine had asked for of that file by the end.
    qint64 failedFileBytesSent = 0;
};

// The texts of a desktop notification.
struct UploadNotice {
    QString summary;
    QString body;
    bool operator==(const UploadNotice&) const = default;
};

// Whether an upload's end deserves a desktop notification, and its texts. It does when it
// arrived or failed while the user looks at another window and has not turned notices off; a
// cancel is the user's own doing and gets none.
[[nodiscard]] std::optional<UploadNotice> uploadNotice(
    const UploadOutcome& outcome, bool mainWindowActive, bool noticesEnabled);

} // namespace quorvel
