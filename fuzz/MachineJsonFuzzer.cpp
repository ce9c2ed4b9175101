// Reads a stored machine from arbitrary JSON; whatever is accepted must read back the same.
#include "FuzzCheck.h"
#include "JsonInput.h"

#include "values/Machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<QJsonValue> value = jsonInput(data, size);
    if (!value) {
        return 0;
    }
    const std::optional<quorvel::Machine> machine = quorvel::Machine::fromJson(*value);
    if (machine) {
        QUORVEL_FUZZ_CHECK(quorvel::Machine::fromJson(machine->toJson()) == machine);
        (void)machine->id();
    }
    return 0;
}
