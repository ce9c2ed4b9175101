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
        // A plain char may be signed, and a byte such as 0x86 would then compare as negative.
        const auto value = static_cast<unsigned char>(byte);
        // The backslash is escaped too, as \x5c, so a literal "\x0a" in a payload cannot be
        // mistaken for an escaped line feed.
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            text += QLatin1Char(byte);
        } else {
            text += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
    }
    return text;
}

} // namespace

QString packetTypeName(CncPacketType type)
{
    switch (type) {
    case CncPacketType::statusResponse:
        return QStringLiteral("statusResponse");
    case CncPacketType::diagnosticResponse:
        return QStringLiteral("diagnosticResponse");
    case CncPacketType::loadInfo:
        return QStringLiteral("loadInfo");
    case CncPacketType::loadFinished:
        return QStringLiteral("loadFinished");
    case CncPacketType::loadError:
        return QStringLiteral("loadError");
    case CncPacketType::normalInfo:
        return QStringLiteral("normalInfo");
    case CncPacketType::controlSingle:
        return QStringLiteral("controlSingle");
    case CncPacketType::controlMulti:
        return QStringLiteral("controlMulti");
    case CncPacketType::fileStart:
        return QStringLiteral("fileStart");
    case CncPacketType::fileMD5:
        return QStringLiteral("fileMD5");
    case CncPacketType::fileView:
        return QStringLiteral("fileView");
    case CncPacketType::fileData:
        return QStringLiteral("fileData");
    case CncPacketType::fileEnd:
        return QStringLiteral("fileEnd");
    case CncPacketType::fileCancel:
        return QStringLiteral("fileCancel");
    case CncPacketType::fileRetry:
        return QStringLiteral("fileRetry");
    }
    // Reached by a value that matches no enumerator, since the switch has no default.
    return QStringLiteral("unknown");
}

PacketLog::PacketLog(const std::optional<QString>& path)
{
    if (path) {
        // The file object stays even when opening fails; isOpen() tells that case from a log
        // without a path.
        file_ = std::make_unique<QFile>(*path);
        (void)file_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
}

QString PacketLog::describe(const CncPacket& packet)
{
    QString line = packetTypeName(packet.type);
    const QByteArray& payload = packet.payload;
    // The first four bytes are the chunk number, so a payload of 8196 bytes is logged as
    // bytes=8192. A shorter one has no number to read and is logged as text.
    if (packet.type == CncPacketType::fileData && payload.size() >= 4) {
        line += QStringLiteral(" chunk=%1 bytes=%2").arg(readUInt32(payload, 0)).arg(payload.size() - 4);
    } else if (packet.type == CncPacketType::fileView && payload.size() == 6) {
        line += QStringLiteral(" count=%1 size=%2").arg(readUInt32(payload, 0)).arg(readUInt16(payload, 4));
    } else if (!payload.isEmpty()) {
        line += QLatin1Char(' ') + escaped(payload);
    }
    return line;
}

void PacketLog::record(int connection, const CncPacket& packet)
{
    if (!file_) {
        return;
    }
    const QByteArray line
        = (QString::number(connection) + QLatin1Char(' ') + describe(packet) + QLatin1Char('\n')).toUtf8();
    file_->write(line);
    file_->flush();
}

} // namespace quorvel::sim
