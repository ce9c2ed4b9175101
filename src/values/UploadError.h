#pragma once

#include "base/QuorvelError.h"

#include <QString>

namespace quorvel {

// How an upload ended when the machine, the connection or the user stopped it.
class UploadError final : public QuorvelError {
public:
    enum class Kind { rejected, invalidResponse, cancelled, timedOut };

    [[nodiscard]] static UploadError rejected(QString message);
    [[nodiscard]] static UploadError invalidResponse(QString message);
    [[nodiscard]] static UploadError cancelled();
    [[nodiscard]] static UploadError timedOut();

    [[nodiscard]] Kind kind() const { return kind_; }
    // Empty for cancelled and timedOut.
    [[nodiscard]] const QString& message() const { return message_; }

    // "The machine rejected the upload: " + message, and so on.
    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString description() const override { return errorDescription(); }

    bool operator==(const UploadError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    UploadError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) { }

    Kind kind_;
    QString message_;
};

} // namespace quorvel
