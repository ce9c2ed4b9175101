/*
 * Splits the text at its dots and checks each part by turning it into a number and back.
 */
#include "base/IPv4Address.h"

#include "base/DecimalText.h"

#include <QList>
#include <QStringView>

namespace quorvel {

bool isDottedDecimalIPv4(const QString& text)
{
    const QList<QStringView> parts = QStringView(text).split(u'.', Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return false;
    }
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3) {
            return false;
        }
        const auto value = parseDecimal(part, SignRule::none);
        // The way back refuses leading zeros: "010" reads as 10, which prints as "10" and so
        // differs.
        if (!value || *value > 255 || QString::number(*value) != part) {
            return false;
        }
    }
    return true;
}

} // namespace quorvel
