// Reads an update feed from arbitrary bytes; an accepted feed never points outside the web.
#include "FuzzCheck.h"

#include "values/UpdateFeed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray document(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<quorvel::UpdateFeed> feed = quorvel::UpdateFeed::read(document);
    if (feed) {
        const QString scheme = feed->downloadURL.scheme();
        QUORVEL_FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }
    return 0;
}
