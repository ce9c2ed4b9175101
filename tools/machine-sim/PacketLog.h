#pragma once

#include "protocol/CncPacket.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel::sim {

// One line per packet the machine received: "CONNECTION TYPE DETAILS". Written and flushed at
// once, so a test can read it while the simulator runs.
class PacketLog {
public:
    // Without a path nothing is written.
    explicit PacketLog(const std::optional<QString>& path);

    // False when the file could not be opened.
    [[nodiscard]] bool isOpen() const { return !file_ || file_->isOpen(); }

    void record(int connection, const CncPacket& packet);

    // "fileData chunk=3 bytes=8192", "fileStart upload /sd/gcodes/a\x01b.nc\x0a", "fileCancel".
    [[nodiscard]] static QString describe(const CncPacket& packet);

private:
    std::unique_ptr<QFile> file_;
};

[[nodiscard]] QString packetTypeName(CncPacketType type);

} // namespace quorvel::sim
