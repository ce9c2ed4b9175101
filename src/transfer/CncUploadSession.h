#pragma once

#include "protocol/CncPacket.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

// Answers the machine's requests for one job file: its digest, the chunk layout, chunks by
// number and repeats. Pure: it performs no I/O; its owner sends the replies.
class CncUploadSession {
public:
    // Send this packet to the machine.
    struct Reply {
        CncPacket packet;
        bool operator==(const Reply&) const = default;
    };
    // The machine has the whole file.
    struct Finished {
        bool operator==(const Finished&) const = default;
    };
    // The machine abandoned the transfer.
    struct CancelledByMachine {
        bool operator==(const CancelledByMachine&) const = default;
    };
    using Event = std::variant<Reply, Finished, CancelledByMachine>;

    // chunkSize: 1 to 65535 (it travels as 16 bits). md5: the digest of fileData when the owner
    // computed it already (off the network thread); without it md5() computes it on each call.
    CncUploadSession(QByteArray fileData, QString filename, qsizetype chunkSize, std::optional<QString> md5 = {});

    [[nodiscard]] const QByteArray& fileData() const { return fileData_; }
    [[nodiscard]] const QString& filename() const { return filename_; }
    [[nodiscard]] qsizetype chunkSize() const { return chunkSize_; }
    [[nodiscard]] const std::optional<CncPacket>& lastPacket() const { return lastPacket_; }
    // The owner stores the digest it sends unasked, so that an early retry repeats it.
    void setLastPacket(CncPacket packet) { lastPacket_ = std::move(packet); }
    // Highest chunk number answered since the last layout request.
    [[nodiscard]] qint64 highestSequence() const { return highestSequence_; }

    // 0 for an empty file.
    [[nodiscard]] qint64 chunkCount() const;
    // 32 lower-case hexadecimal digits of the MD5 digest of the whole file.
    [[nodiscard]] QString md5() const;
    // How many chunks of the layout the machine has asked for at least once.
    [[nodiscard]] qint64 requestedChunks() const { return requestedChunks_; }
    [[nodiscard]] bool allChunksRequested() const { return requestedChunks_ == chunkCount(); }

    // The answer to a request for chunk `number`, without changing the session. Throws as receive.
    [[nodiscard]] CncPacket chunk(quint32 number) const;

    // The answer to one packet of the machine; nothing when it needs none. Throws
    // UploadError::invalidResponse for a chunk number outside 1...chunkCount, a retry before any
    // answer, or an end of the file before every chunk was asked for (the machine cannot have
    // the file then); CncPacketError::truncated for a chunk request shorter than 4 bytes. A
    // failed call changes nothing.
    [[nodiscard]] std::optional<Event> receive(const CncPacket& packet);

    bool operator==(const CncUploadSession&) const = default;

private:
    [[nodiscard]] CncPacket answered(CncPacket packet);

    QByteArray fileData_;
    QString filename_;
    qsizetype chunkSize_;
    std::optional<CncPacket> lastPacket_;
    qint64 highestSequence_ = 0;
    std::optional<QString> md5_;
    std::vector<bool> requested_;
    qint64 requestedChunks_ = 0;
};

} // namespace quorvel
