/*
 * Maps raw bytes to known packet types and separates informational types from those of the file
 * exchange. MakeraPacketDecoder relies on the lookup for its last check, where an empty result
 * becomes an unknownType error.
 */
#include "protocol/MakeraPacketType.h"

namespace quorvel {

std::optional<MakeraPacketType> makeraPacketTypeFromRaw(quint8 raw)
{
    // The cast itself checks nothing; only a matching case lets the value out, so callers never
    // receive an enumerator that is not listed here.
    switch (static_cast<MakeraPacketType>(raw)) {
    case MakeraPacketType::statusResponse:
    case MakeraPacketType::diagnosticResponse:
    case MakeraPacketType::loadInfo:
    case MakeraPacketType::loadFinished:
    case MakeraPacketType::loadError:
    case MakeraPacketType::normalInfo:
    case MakeraPacketType::controlSingle:
    case MakeraPacketType::controlMulti:
    case MakeraPacketType::fileStart:
    case MakeraPacketType::fileMD5:
    case MakeraPacketType::fileView:
    case MakeraPacketType::fileData:
    case MakeraPacketType::fileEnd:
    case MakeraPacketType::fileCancel:
    case MakeraPacketType::fileRetry:
        return static_cast<MakeraPacketType>(raw);
    }
    return std::nullopt;
}

bool isInformational(MakeraPacketType type)
{
    switch (type) {
    case MakeraPacketType::statusResponse:
    case MakeraPacketType::diagnosticResponse:
    case MakeraPacketType::loadInfo:
    case MakeraPacketType::loadFinished:
    case MakeraPacketType::loadError:
    case MakeraPacketType::normalInfo:
    case MakeraPacketType::controlSingle:
    case MakeraPacketType::controlMulti:
    // fileStart counts as informational despite its name; the file exchange proper begins with
    // fileMD5.
    case MakeraPacketType::fileStart:
        return true;
    case MakeraPacketType::fileMD5:
    case MakeraPacketType::fileView:
    case MakeraPacketType::fileData:
    case MakeraPacketType::fileEnd:
    case MakeraPacketType::fileCancel:
    case MakeraPacketType::fileRetry:
        return false;
    }
    // Without a default label, compilers can warn about an enumerator missing from the switch;
    // this return covers values outside the list.
    return false;
}

} // namespace quorvel
