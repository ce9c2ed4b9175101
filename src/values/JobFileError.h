#pragma once

#include "base/QuorvelError.h"

#include <QString>

namespace quorvel {

// Why a chosen file cannot be a job file.
class JobFileError final : public QuorvelError {
public:
    enum class Kind { unsupportedExtension, notARegularFile, unsafeName };

    // extension: the file's extension, lower-cased, possibly empty.
    [[nodiscard]] static JobFileError unsupportedExtension(QString extension);
    [[nodiscard]] static JobFileError notARegularFile();
    // name: the file's name, holding a control character (which includes the characters the
    // upload command uses as stand-ins for blank ? * ! ~).
    [[nodiscard]] static JobFileError unsafeName(QString name);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The extension of unsupportedExtension, the name of unsafeName.
    [[nodiscard]] const QString& extension() const { return detail_; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString description() const override { return errorDescription(); }

    bool operator==(const JobFileError& other) const { return kind_ == other.kind_ && detail_ == other.detail_; }

private:
    JobFileError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)) { }

    Kind kind_;
    QString detail_;
};

} // namespace quorvel
