#include "values/JobFileOpening.h"

namespace quorvel {

QList<OpenedLocation> openLocations(const QList<QUrl>& locations)
{
    QList<OpenedLocation> opened;
    opened.reserve(locations.size());
    for (const QUrl& location : locations) {
        try {
            opened.append(OpenedLocation{location, JobFile::fromLocation(location), nullptr});
        } catch (...) {
            opened.append(OpenedLocation{location, std::nullopt, std::current_exception()});
        }
    }
    return opened;
}

} // namespace quorvel
