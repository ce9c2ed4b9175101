/*
 * Turns each packet of the machine into at most one event for the owner to act on. Digest and
 * layout replies are built and recorded here, while a chunk request yields only the chunk's
 * number. The owner builds that packet with chunkPacket and records it itself; a retry repeats
 * whatever was recorded last, so sending without recording would repeat an older answer.
 */
#include "transfer/CncUploadSession.h"

#include "protocol/ByteReaders.h"
#include "values/UploadError.h"

#include <QtEndian>

#include <algorithm>

namespace quorvel {

namespace {

template <typename Number> void appendBigEndian(QByteArray& bytes, Number value)
{
    const Number wire = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char*>(&wire), sizeof wire);
}

} // namespace

CncUploadSession::CncUploadSession(qint64 fileSize, QString filename, qsizetype chunkSize, QString md5)
    : fileSize_(fileSize),
      filename_(std::move(filename)),
      chunkSize_(chunkSize),
      md5_(std::move(md5)),
      requested_(std::size_t(chunkCount()), false)
{ }

qint64 CncUploadSession::chunkCount() const
{
    if (fileSize_ <= 0) {
        return 0;
    }
    // Rounds up so that a short last chunk counts: 10 bytes in chunks of 4 give (10 + 3) / 4 = 3.
    return (fileSize_ + chunkSize_ - 1) / chunkSize_;
}

std::optional<CncUploadSession::Event> CncUploadSession::receive(const CncPacket& packet)
{
    switch (packet.type) {
    case CncPacketType::fileMD5:
        return Reply{answered(CncPacket{CncPacketType::fileMD5, md5_.toUtf8()})};
    case CncPacketType::fileView: {
        QByteArray layout;
        appendBigEndian(layout, quint32(chunkCount()));
        appendBigEndian(layout, quint16(chunkSize_));
        CncPacket reply = answered(CncPacket{CncPacketType::fileView, layout});
        // Only the high-water mark restarts; requested_ and requestedChunks_ stay, so chunks asked
        // for again after a new layout are not counted twice.
        highestSequence_ = 0;
        return Reply{std::move(reply)};
    }
    case CncPacketType::fileData: {
        const quint32 number = readUInt32(packet.payload, 0);
        const qint64 count = chunkCount();
        // Chunks are numbered from 1. Checking before any state changes keeps number - 1 inside
        // requested_; an empty file has count 0, so every number throws.
        if (number == 0 || number > count) {
            throw UploadError::invalidResponse(
                QStringLiteral("Requested chunk %1 is outside 1...%2.").arg(number).arg(count));
        }
        highestSequence_ = std::max<qint64>(highestSequence_, number);
        if (!requested_[number - 1]) {
            requested_[number - 1] = true;
            ++requestedChunks_;
        }
        // The owner stores the chunk as the last packet once it has read it.
        return SendChunk{number};
    }
    case CncPacketType::fileEnd:
        // The machine decides: it was given the digest first and may hold the file already.
        return Finished{};
    case CncPacketType::fileCancel:
        return CancelledByMachine{};
    case CncPacketType::fileRetry:
        // At most one of lastChunk_ and lastPacket_ is set, since each setter clears the other.
        if (lastChunk_) {
            return SendChunk{*lastChunk_, true};
        }
        if (!lastPacket_) {
            throw UploadError::invalidResponse(QStringLiteral("Retry arrived before any transfer packet."));
        }
        return Reply{*lastPacket_};
    default:
        // Status and informational packets need no answer.
        return std::nullopt;
    }
}

CncPacket CncUploadSession::answered(CncPacket packet)
{
    setLastPacket(packet);
    return packet;
}

CncPacket CncUploadSession::chunkPacket(quint32 number, QByteArrayView bytes)
{
    QByteArray payload;
    payload.reserve(4 + bytes.size());
    appendBigEndian(payload, number);
    payload.append(bytes);
    return CncPacket{CncPacketType::fileData, payload};
}

} // namespace quorvel
