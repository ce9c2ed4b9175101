#pragma once

#include "values/Machine.h"

#include <QByteArrayView>

namespace quorvel {

// The machine announcement on UDP port 3333: UTF-8 text "name,address,port,busy[,...]".
class CncDiscoveryDatagram {
public:
    // Throws DiscoveryPacketError; the first failing check (text, fields, address, port) decides
    // which case.
    [[nodiscard]] static Machine decode(QByteArrayView datagram);
};

} // namespace quorvel
