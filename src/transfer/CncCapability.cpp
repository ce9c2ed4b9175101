#include "transfer/CncCapability.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvel::CncCapability {

std::optional<QString> fileType(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("ftype[ \t]*=[ \t]*[A-Za-z0-9]+"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QStringList pieces = match.captured().split(QLatin1Char('='), Qt::SkipEmptyParts);
    // The match guarantees a non-empty value after "=", padded at most by blanks and tabs.
    return pieces.last().trimmed();
}

} // namespace quorvel::CncCapability
