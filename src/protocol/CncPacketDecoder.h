#pragma once

#include "protocol/CncPacket.h"
#include "protocol/CncPacketError.h"

#include <QByteArrayView>

#include <variant>

namespace quorvel {

// Decodes the one frame at the front of a buffer; bytes after its footer are ignored.
struct CncPacketDecoder {
    // Throws CncPacketError; the checks run in a fixed order, the first failing one decides.
    [[nodiscard]] CncPacket decode(QByteArrayView frame) const;
    // The same checks, the failure returned instead of thrown (the frame parser meets many).
    [[nodiscard]] std::variant<CncPacket, CncPacketError> tryDecode(QByteArrayView frame) const;
};

} // namespace quorvel
