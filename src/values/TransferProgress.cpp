#include "values/TransferProgress.h"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

constexpr std::array allPhases{TransferProgress::Phase::preparing, TransferProgress::Phase::uploading,
    TransferProgress::Phase::verifying, TransferProgress::Phase::completed, TransferProgress::Phase::cancelled};

} // namespace

double TransferProgress::fraction() const
{
    if (totalBytes >= 1) {
        return std::clamp(double(bytesSent) / double(totalBytes), 0.0, 1.0);
    }
    return phase == Phase::completed ? 1.0 : 0.0;
}

QString phaseText(TransferProgress::Phase phase)
{
    switch (phase) {
    case TransferProgress::Phase::preparing:
        return QStringLiteral("preparing");
    case TransferProgress::Phase::uploading:
        return QStringLiteral("uploading");
    case TransferProgress::Phase::verifying:
        return QStringLiteral("verifying");
    case TransferProgress::Phase::completed:
        return QStringLiteral("completed");
    case TransferProgress::Phase::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<TransferProgress::Phase> phaseFromText(const QString& text)
{
    for (const TransferProgress::Phase phase : allPhases) {
        if (phaseText(phase) == text) {
            return phase;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
