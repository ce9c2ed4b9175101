#pragma once

#include "protocol/MakeraPacket.h"

#include <QByteArrayView>

namespace quorvel {

// Decodes the one frame at the front of a buffer; bytes after its footer are ignored.
struct MakeraPacketDecoder {
    // Throws MakeraPacketError; the checks run in a fixed order, the first failing one decides.
    [[nodiscard]] MakeraPacket decode(QByteArrayView frame) const;
};

} // namespace quorvel
