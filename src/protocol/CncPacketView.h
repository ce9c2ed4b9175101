#pragma once

#include "protocol/CncPacket.h"

#include <QByteArrayView>

namespace quorvel {

// A packet whose payload still lies in the buffer it was cut from: valid only as long as that
// buffer is left alone. toPacket() keeps it beyond that.
struct CncPacketView {
    CncPacketType type;
    QByteArrayView payload;

    [[nodiscard]] CncPacket toPacket() const { return CncPacket{type, payload.toByteArray()}; }
};

} // namespace quorvel
