#include "transfer/CncUploadSession.h"

#include "link/UploadError.h"
#include "protocol/ByteReaders.h"

#include <QCryptographicHash>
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

CncUploadSession::CncUploadSession(
    QByteArray fileData, QString filename, qsizetype chunkSize, std::optional<QString> md5)
    : fileData_(std::move(fileData)),
      filename_(std::move(filename)),
      chunkSize_(chunkSize),
      md5_(std::move(md5)),
      requested_(std::size_t(chunkCount()), false)
{ }

qint64 CncUploadSession::chunkCount() const
{
    if (fileData_.isEmpty()) {
        return 0;
    }
    return (qint64(fileData_.size()) + chunkSize_ - 1) / chunkSize_;
}

QString CncUploadSession::md5() const
{
    if (md5_) {
        return *md5_;
    }
    return QString::fromLatin1(QCryptographicHash::hash(fileData_, QCryptographicHash::Md5).toHex());
}

std::optional<CncUploadSession::Event> CncUploadSession::receive(const CncPacket& packet)
{
    switch (packet.type) {
    case CncPacketType::fileMD5:
        return Reply{answered(CncPacket{CncPacketType::fileMD5, md5().toUtf8()})};
    case CncPacketType::fileView: {
        QByteArray layout;
        appendBigEndian(layout, quint32(chunkCount()));
        appendBigEndian(layout, quint16(chunkSize_));
        CncPacket reply = answered(CncPacket{CncPacketType::fileView, layout});
        highestSequence_ = 0;
        return Reply{std::move(reply)};
    }
    case CncPacketType::fileData: {
        const quint32 number = readUInt32(packet.payload, 0);
        CncPacket reply = chunk(number);
        highestSequence_ = std::max<qint64>(highestSequence_, number);
        if (!requested_[number - 1]) {
            requested_[number - 1] = true;
            ++requestedChunks_;
        }
        return Reply{answered(std::move(reply))};
    }
    case CncPacketType::fileEnd:
        if (!allChunksRequested()) {
            throw UploadError::invalidResponse(
                QStringLiteral("The machine reported the end of the file after %1 of %2 chunks.")
                    .arg(requestedChunks_)
                    .arg(chunkCount()));
        }
        return Finished{};
    case CncPacketType::fileCancel:
        return CancelledByMachine{};
    case CncPacketType::fileRetry:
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
    lastPacket_ = packet;
    return packet;
}

CncPacket CncUploadSession::chunk(quint32 number) const
{
    const qint64 count = chunkCount();
    if (number == 0 || number > count) {
        throw UploadError::invalidResponse(
            QStringLiteral("Requested chunk %1 is outside 1...%2.").arg(number).arg(count));
    }
    const qint64 start = (qint64(number) - 1) * chunkSize_;
    const qint64 end = std::min<qint64>(start + chunkSize_, fileData_.size());
    QByteArray payload;
    payload.reserve(4 + (end - start));
    appendBigEndian(payload, number);
    payload.append(fileData_.constData() + start, end - start);
    return CncPacket{CncPacketType::fileData, payload};
}

} // namespace quorvel
