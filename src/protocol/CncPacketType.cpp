/*
 * Turns a raw type byte into an enumerator only if it is one of the listed ones, and sorts
 * enumerators into informational and file-transfer types. Both functions are stateless, and a new
 * enumerator must be added to each switch.
 */
#include "protocol/CncPacketType.h"

namespace quorvel {

std::optional<CncPacketType> cncPacketTypeFromRaw(quint8 raw)
{
    // The enum's underlying type is quint8, so casting any byte is well defined; 0xB6 matches
    // fileRetry, while 0x86 matches no case and falls through to nullopt.
    switch (static_cast<CncPacketType>(raw)) {
    case CncPacketType::statusResponse:
    case CncPacketType::diagnosticResponse:
    case CncPacketType::loadInfo:
    case CncPacketType::loadFinished:
    case CncPacketType::loadError:
    case CncPacketType::normalInfo:
    case CncPacketType::controlSingle:
    case CncPacketType::controlMulti:
    case CncPacketType::fileStart:
    case CncPacketType::fileMD5:
    case CncPacketType::fileView:
    case CncPacketType::fileData:
    case CncPacketType::fileEnd:
    case CncPacketType::fileCancel:
    case CncPacketType::fileRetry:
        return static_cast<CncPacketType>(raw);
    }
    return std::nullopt;
}

bool isInformational(CncPacketType type)
{
    switch (type) {
    case CncPacketType::statusResponse:
    case CncPacketType::diagnosticResponse:
    case CncPacketType::loadInfo:
    case CncPacketType::loadFinished:
    case CncPacketType::loadError:
    case CncPacketType::normalInfo:
    case CncPacketType::controlSingle:
    case CncPacketType::controlMulti:
    case CncPacketType::fileStart:
        return true;
    case CncPacketType::fileMD5:
    case CncPacketType::fileView:
    case CncPacketType::fileData:
    case CncPacketType::fileEnd:
    case CncPacketType::fileCancel:
    case CncPacketType::fileRetry:
        return false;
    }
    // Reached only by a value cast from a byte that matches no enumerator.
    return false;
}

} // namespace quorvel
