#pragma once

#include "gcode/JobInspection.h"

#include <QString>

#include <stop_token>

namespace quorvel {

// Reads a job file from its disk through the G-code reader, piece by piece, on the calling thread
// (the file pool's in the window, the terminal client's own): the summary and the toolpath's
// sketch. Stops reading once the bytes are known not to be G-code.
class JobFileInspector {
public:
    static constexpr qsizetype pieceSize = qsizetype{1024} * 1024;

    // Throws FileSystemError when the file cannot be opened or read, CancellationError once stop
    // is requested.
    [[nodiscard]] static JobInspection inspect(const QString& path, const std::stop_token& stop = {});
};

} // namespace quorvel
