#pragma once

#include <QtGlobal>

#include <optional>

namespace quorvel {

// The type byte of a machine frame.
enum class CncPacketType : quint8 {
    statusResponse = 0x81,
    diagnosticResponse = 0x82,
    loadInfo = 0x83,
    loadFinished = 0x84,
    loadError = 0x85,
    normalInfo = 0x90,
    controlSingle = 0xA1,
    controlMulti = 0xA2,
    fileStart = 0xB0,
    fileMD5 = 0xB1,
    fileView = 0xB2,
    fileData = 0xB3,
    fileEnd = 0xB4,
    fileCancel = 0xB5,
    fileRetry = 0xB6,
};

// Nothing for a byte that names no packet type.
[[nodiscard]] std::optional<CncPacketType> cncPacketTypeFromRaw(quint8 raw);

// The nine informational types before fileMD5, which the machine sends unasked.
[[nodiscard]] bool isInformational(CncPacketType type);

} // namespace quorvel
