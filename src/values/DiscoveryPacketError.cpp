/*
 * Turns the reason a machine announcement was refused into a translated sentence for the user.
 */
#include "values/DiscoveryPacketError.h"

#include "base/TranslatedText.h"

namespace quorvel {

QString DiscoveryPacketError::description() const
{
    // Without a default label, a compiler that checks switches over enumerations can warn about a
    // new kind that has no sentence.
    switch (kind_) {
    case Kind::invalidUTF8:
        return translated("quorvel::DiscoveryPacketError", "The machine announcement is not valid UTF-8 text.");
    case Kind::insufficientFields:
        return translated("quorvel::DiscoveryPacketError", "The machine announcement has fewer than four fields.");
    case Kind::invalidAddress:
        return translated("quorvel::DiscoveryPacketError", "The machine address is not a valid IPv4 address and port.");
    case Kind::invalidPort:
        return translated("quorvel::DiscoveryPacketError", "The machine port is not a number from 1 to 65535.");
    }
    return {};
}

} // namespace quorvel
