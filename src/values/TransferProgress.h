#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// Where one upload stands. Compared field by field.
struct TransferProgress {
    enum class Phase { preparing, uploading, verifying, completed, cancelled };

    Phase phase;
    qint64 bytesSent;
    qint64 totalBytes;
    double bytesPerSecond;

    // Share of the file sent, within 0...1; a file of size 0 counts as whole only once completed.
    [[nodiscard]] double fraction() const;

    bool operator==(const TransferProgress&) const = default;
};

// "preparing", "uploading", "verifying", "completed", "cancelled".
[[nodiscard]] QString phaseText(TransferProgress::Phase phase);
// Exact, case-sensitive comparison with the text values.
[[nodiscard]] std::optional<TransferProgress::Phase> phaseFromText(const QString& text);

} // namespace quorvel
