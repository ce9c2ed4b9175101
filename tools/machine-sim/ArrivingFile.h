#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace quorvel::sim {

// Why a file could not be kept: its text is the system's.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that arrives in pieces at any offset: written to a temporary file beside its final name
// as the pieces come, and put in its place only once it is complete, so that the folder never
// shows a partial file. Removed unless it was kept. Every failure throws StorageError.
class ArrivingFile {
public:
    ArrivingFile(const QString& folder, const QString& name);
    ArrivingFile(const ArrivingFile&) = delete;
    ArrivingFile& operator=(const ArrivingFile&) = delete;
    ~ArrivingFile();

    void write(qint64 offset, QByteArrayView bytes);
    // Fills `size` bytes from `offset`; false when the file ends before.
    [[nodiscard]] bool read(qint64 offset, char* target, qsizetype size) const;
    // Whether the file holds exactly these bytes at `offset`.
    [[nodiscard]] bool holds(qint64 offset, QByteArrayView bytes) const;
    // Cuts the file to `size`, makes it durable and gives it its final name.
    void keep(qint64 size);

private:
    [[noreturn]] static void fail();

    QString temporaryPath_;
    QString finalPath_;
    int descriptor_ = -1;
};

} // namespace quorvel::sim
