#pragma once

#include "protocol/MakeraPacket.h"
#include "protocol/MakeraPacketError.h"

#include <QByteArrayView>

#include <variant>

namespace quorvel {

// Decodes the one frame at the front of a buffer; bytes after its footer are ignored.
struct MakeraPacketDecoder {
    // Throws MakeraPacketError; the checks run in a fixed order, the first failing one decides.
    [[nodiscard]] MakeraPacket decode(QByteArrayView frame) const;
    // The same checks, the failure returned instead of thrown (the frame parser meets many).
    [[nodiscard]] std::variant<MakeraPacket, MakeraPacketError> tryDecode(QByteArrayView frame) const;
};

} // namespace quorvel
