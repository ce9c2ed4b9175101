#include "PacketLog.h"

#include "protocol/ByteReaders.h"

namespace quorvel::sim {

namespace {

// Printable ASCII stays as it is; every other byte becomes \xNN so a line stays one line.
QString escaped(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            text += QLatin1Char(byte);
        } else {
            text += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
    }
    return text;
}

} // namespace

QString packetTypeName(MakeraPacketType type)
{
    switch (type) {
    case MakeraPacketType::statusResponse:
        return QStringLiteral("statusResponse");
    case MakeraPacketType::diagnosticResponse:
        return QStringLiteral("diagnosticResponse");
    case MakeraPacketType::loadInfo:
        return QStringLiteral("loadInfo");
    case MakeraPacketType::loadFinished:
        return QStringLiteral("loadFinished");
    case MakeraPacketType::loadError:
        return QStringLiteral("loadError");
    case MakeraPacketType::normalInfo:
        return QStringLiteral("normalInfo");
    case MakeraPacketType::controlSingle:
        return QStringLiteral("controlSingle");
    case MakeraPacketType::controlMulti:
        return QStringLiteral("controlMulti");
    case MakeraPacketType::fileStart:
        return QStringLiteral("fileStart");
    case MakeraPacketType::fileMD5:
        return QStringLiteral("fileMD5");
    case MakeraPacketType::fileView:
        return QStringLiteral("fileView");
    case MakeraPacketType::fileData:
        return QStringLiteral("fileData");
    case MakeraPacketType::fileEnd:
        return QStringLiteral("fileEnd");
    case MakeraPacketType::fileCancel:
        return QStringLiteral("fileCancel");
    case MakeraPacketType::fileRetry:
        return QStringLiteral("fileRetry");
    }
    return QStringLiteral("unknown");
}

PacketLog::PacketLog(const std::optional<QString>& path)
{
    if (path) {
        file_ = std::make_unique<QFile>(*path);
        (void)file_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
}

QString PacketLog::describe(const MakeraPacket& packet)
{
    QString line = packetTypeName(packet.type);
    const QByteArray& payload = packet.payload;
    if (packet.type == MakeraPacketType::fileData && payload.size() >= 4) {
        line += QStringLiteral(" chunk=%1 bytes=%2").arg(readUInt32(payload, 0)).arg(payload.size() - 4);
    } else if (packet.type == MakeraPacketType::fileView && payload.size() == 6) {
        line += QStringLiteral(" count=%1 size=%2").arg(readUInt32(payload, 0)).arg(readUInt16(payload, 4));
    } else if (!payload.isEmpty()) {
        line += QLatin1Char(' ') + escaped(payload);
    }
    return line;
}

void PacketLog::record(int connection, const MakeraPacket& packet)
{
    if (!file_) {
        return;
    }
    const QByteArray line
        = (QString::number(connection) + QLatin1Char(' ') + describe(packet) + QLatin1Char('\n')).toUtf8();
    const std::scoped_lock lock(mutex_);
    file_->write(line);
    file_->flush();
}

} // namespace quorvel::sim
