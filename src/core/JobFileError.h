#pragma once

#include "base/QuorvelError.h"

#include <QString>

namespace quorvel {

// Why a chosen file cannot be a job file.
class JobFileError final : public QuorvelError {
public:
    enum class Kind { unsupportedExtension, notARegularFile };

    // extension: the file's extension, lower-cased, possibly empty.
    [[nodiscard]] static JobFileError unsupportedExtension(QString extension);
    [[nodiscard]] static JobFileError notARegularFile();

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const QString& extension() const { return extension_; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString description() const override { return errorDescription(); }

    bool operator==(const JobFileError& other) const { return kind_ == other.kind_ && extension_ == other.extension_; }

private:
    JobFileError(Kind kind, QString extension) : kind_(kind), extension_(std::move(extension)) { }

    Kind kind_;
    QString extension_;
};

} // namespace quorvel
