/*
 * Fills in the seconds before the name, so "%n" within a name stays untouched.
 */
#include "base/ConnectionCheckText.h"

namespace quorvel {

QString unansweredCheckText(const QString& shownName, int seconds)
{
    return QString::fromLatin1(unansweredCheckSource)
        .replace(QLatin1String("%n"), QString::number(seconds))
        .arg(shownName);
}

} // namespace quorvel
