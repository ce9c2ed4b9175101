#pragma once

#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/UploadNotice.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// The files of one upload to one machine, sent one after another. One failure ends it: the files
// after the one that failed are not sent.
class UploadBatch {
public:
    // files must not be empty.
    UploadBatch(QList<JobFile> files, Machine machine);

    [[nodiscard]] const QList<JobFile>& files() const { return files_; }
    [[nodiscard]] const Machine& machine() const { return machine_; }
    [[nodiscard]] qsizetype count() const { return files_.size(); }
    // Index of the file on its way (or the last one, once every file arrived).
    [[nodiscard]] qsizetype position() const { return position_; }
    [[nodiscard]] const JobFile& current() const { return files_.at(position_); }
    [[nodiscard]] bool isSingle() const { return files_.size() == 1; }

    // The current file arrived: moves on to the next. False when it was the last one.
    [[nodiscard]] bool advance();
    // The names of the files that arrived, in order.
    [[nodiscard]] QStringList arrivedNames() const;
    // The files that did not arrive, in order: the one that stopped the batch and those after it.
    [[nodiscard]] QList<JobFile> notArrived() const { return files_.mid(arrived_); }
    [[nodiscard]] bool allArrived() const { return arrived_ == files_.size(); }

    // How the batch ended, for a desktop notice.
    [[nodiscard]] UploadOutcome outcome(UploadOutcome::End end, const QString& errorText = {}) const;

private:
    QList<JobFile> files_;
    Machine machine_;
    qsizetype position_ = 0;
    qsizetype arrived_ = 0;
};

} // namespace quorvel
