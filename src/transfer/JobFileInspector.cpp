/*
 * Streams a file through a GcodeReader in pieces that reuse one buffer, then lets the reader
 * complete the result.
 */
#include "transfer/JobFileInspector.h"

#include "base/FileSystemError.h"
#include "base/QuorvelError.h"
#include "gcode/GcodeReader.h"

#include <QFile>

namespace quorvel {

JobInspection JobFileInspector::inspect(const QString& path, const std::stop_token& stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString());
    }
    JobInspection inspection;
    // The reader keeps a pointer into inspection, which therefore has to be declared first.
    GcodeReader reader(&inspection.sketch);
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) {
            throw FileSystemError(file.errorString());
        }
        // End of file and a reader that wants no more both leave the loop normally, so finishInto
        // still runs.
        if (got == 0 || !reader.feed(QByteArrayView(piece.constData(), got))) {
            break;
        }
    }
    reader.finishInto(inspection);
    return inspection;
}

} // namespace quorvel
