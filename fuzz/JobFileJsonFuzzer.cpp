// Reads a stored job file from arbitrary JSON; what is accepted must store as it was read.
// The check is on the stored form and the path, not on QUrl equality: QUrl keeps a "#" inside a
// fragment apart from its "%23" spelling, so such a URL differs from its own re-read.
#include "FuzzCheck.h"
#include "JsonInput.h"

#include "values/JobFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<QJsonValue> value = jsonInput(data, size);
    if (!value) {
        return 0;
    }
    const std::optional<quorvel::JobFile> file = quorvel::JobFile::fromJson(*value);
    if (file) {
        const QJsonObject stored = file->toJson();
        const std::optional<quorvel::JobFile> reread = quorvel::JobFile::fromJson(stored);
        QUORVEL_FUZZ_CHECK(reread.has_value());
        QUORVEL_FUZZ_CHECK(reread->toJson() == stored);
        QUORVEL_FUZZ_CHECK(reread->id() == file->id());
        QUORVEL_FUZZ_CHECK(reread->size == file->size && reread->modifiedAt == file->modifiedAt);
        (void)file->fileName();
    }
    return 0;
}
