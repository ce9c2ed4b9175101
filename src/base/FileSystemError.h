#pragma once

#include "base/QuorvelError.h"

#include <QString>

namespace quorvel {

// The file system refused to tell a file's attributes or to give its bytes (missing file, no
// permission, ...). The text is the platform's own.
class FileSystemError final : public QuorvelError {
public:
    explicit FileSystemError(QString text);
    [[nodiscard]] QString description() const override;

private:
    QString text_;
};

} // namespace quorvel
