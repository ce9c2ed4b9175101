/*
 * Turns dotted version text into a list of numbers and back, and orders versions by those numbers,
 * not by their text. Parsing accepts the whole text or nothing: one piece that is no number
 * refuses it. Equality goes through the same comparison, so versions written differently can be
 * equal.
 */
#include "values/AppVersion.h"

#include "base/DecimalText.h"

#include <QStringList>

#include <algorithm>

namespace quorvel {

std::optional<AppVersion> AppVersion::parse(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.size() > maximumLength) {
        return std::nullopt;
    }
    // Empty pieces are dropped, so "1..2" gives 1 and 2, while "" or "..." leaves no piece and is
    // refused below.
    const QList<QStringView> pieces = trimmed.split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    AppVersion version;
    version.components.reserve(size_t(pieces.size()));
    for (const QStringView piece : pieces) {
        const auto number = parseDecimal(piece, SignRule::plusOrMinus);
        if (!number) {
            return std::nullopt;
        }
        version.components.push_back(*number);
    }
    return version;
}

QString AppVersion::description() const
{
    QStringList pieces;
    pieces.reserve(qsizetype(components.size()));
    for (const qint64 component : components) {
        pieces.append(QString::number(component));
    }
    return pieces.join(u'.');
}

std::strong_ordering AppVersion::operator<=>(const AppVersion& other) const
{
    const size_t count = std::max(components.size(), other.components.size());
    for (size_t position = 0; position < count; ++position) {
        // Reading 0 past the shorter list makes 1.2 equal to 1.2.0, and 1.10 is newer than 1.9.
        const qint64 mine = position < components.size() ? components[position] : 0;
        const qint64 theirs = position < other.components.size() ? other.components[position] : 0;
        if (mine != theirs) {
            return mine <=> theirs;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace quorvel
