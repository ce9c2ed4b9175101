#pragma once

#include "protocol/CncPacket.h"
#include "protocol/CncPacketError.h"
#include "protocol/CncPacketView.h"

#include <QByteArrayView>

#include <variant>

namespace quorvel {

// Decodes the one frame at the front of a buffer; bytes after its footer are ignored.
struct CncPacketDecoder {
    // Throws CncPacketError; the checks run in a fixed order, the first failing one decides.
    [[nodiscard]] CncPacket decode(QByteArrayView frame) const;
    // The same checks, the failure returned instead of thrown (the frame parser meets many).
    [[nodiscard]] std::variant<CncPacket, CncPacketError> tryDecode(QByteArrayView frame) const;
    // The same, the payload left in `frame` instead of copied out.
    [[nodiscard]] std::variant<CncPacketView, CncPacketError> tryDecodeView(QByteArrayView frame) const;
};

} // namespace quorvel
