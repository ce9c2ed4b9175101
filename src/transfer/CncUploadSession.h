#pragma once

#include "protocol/CncPacket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

// Answers the machine's requests for one job file: its digest, the chunk layout, chunks by
// number and repeats. Pure: it performs no I/O and holds none of the file's bytes; its owner
// reads the chunks it names and sends the replies.
class CncUploadSession {
public:
    // Send this packet to the machine.
    struct Reply {
        CncPacket packet;
        bool operator==(const Reply&) const = default;
    };
    // Send chunk `number` (chunkPacket of its bytes), then tell setLastChunk (or hand the packet
    // to setLastPacket). `repeat`: the machine asked for the last chunk again (a retry).
    struct SendChunk {
        quint32 number;
        bool repeat = false;
        bool operator==(const SendChunk&) const = default;
    };
    // The machine has the whole file, whether or not it asked for every chunk.
    struct Finished {
        bool operator==(const Finished&) const = default;
    };
    // The machine abandoned the transfer.
    struct CancelledByMachine {
        bool operator==(const CancelledByMachine&) const = default;
    };
    using Event = std::variant<Reply, SendChunk, Finished, CancelledByMachine>;

    // chunkSize: 1 to 65535 (it travels as 16 bits). md5: the file's digest, which the owner
    // computed off the network thread.
    CncUploadSession(qint64 fileSize, QString filename, qsizetype chunkSize, QString md5);

    [[nodiscard]] qint64 fileSize() const { return fileSize_; }
    [[nodiscard]] const QString& filename() const { return filename_; }
    [[nodiscard]] qsizetype chunkSize() const { return chunkSize_; }
    [[nodiscard]] const std::optional<CncPacket>& lastPacket() const { return lastPacket_; }
    // The owner stores the digest it sends unasked and each chunk it sends, so that a retry
    // repeats them.
    void setLastPacket(CncPacket packet)
    {
        lastPacket_ = std::move(packet);
        lastChunk_.reset();
    }
    // The owner sent chunk `number` and keeps its frame: a retry asks for it as a repeat.
    void setLastChunk(quint32 number)
    {
        lastPacket_.reset();
        lastChunk_ = number;
    }
    // Highest chunk number asked for since the last layout request.
    [[nodiscard]] qint64 highestSequence() const { return highestSequence_; }

    // 0 for an empty file.
    [[nodiscard]] qint64 chunkCount() const;
    // 32 lower-case hexadecimal digits of the MD5 digest of the whole file.
    [[nodiscard]] const QString& md5() const { return md5_; }
    // How many chunks of the layout the machine has asked for at least once.
    [[nodiscard]] qint64 requestedChunks() const { return requestedChunks_; }
    [[nodiscard]] bool allChunksRequested() const { return requestedChunks_ == chunkCount(); }

    // The answer to a request for a chunk: its number (big-endian) and its bytes.
    [[nodiscard]] static CncPacket chunkPacket(quint32 number, QByteArrayView bytes);

    // The answer to one packet of the machine; nothing when it needs none. Throws
    // UploadError::invalidResponse for a chunk number outside 1...chunkCount or a retry before
    // any answer; CncPacketError::truncated for a chunk request shorter than 4 bytes. A failed
    // call changes nothing.
    [[nodiscard]] std::optional<Event> receive(const CncPacket& packet);

    bool operator==(const CncUploadSession&) const = default;

private:
    [[nodiscard]] CncPacket answered(CncPacket packet);

    qint64 fileSize_;
    QString filename_;
    qsizetype chunkSize_;
    QString md5_;
    std::optional<CncPacket> lastPacket_;
    std::optional<quint32> lastChunk_;
    qint64 highestSequence_ = 0;
    std::vector<bool> requested_;
    qint64 requestedChunks_ = 0;
};

} // namespace quorvel
