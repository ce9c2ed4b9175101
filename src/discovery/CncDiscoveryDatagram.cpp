/*
 * Turns one announcement into a Machine, or throws at the first check that fails. The text is
 * trimmed and split by position, then address and port are checked before anything is built.
 */
#include "discovery/CncDiscoveryDatagram.h"

#include "base/DecimalText.h"
#include "base/IPv4Address.h"
#include "base/StrictUtf8.h"
#include "values/DiscoveryPacketError.h"

#include <QStringList>

namespace quorvel {

namespace {

constexpr qint64 highestPort = 65535;

quint16 announcedPort(const QString& field)
{
    const auto value = parseDecimal(field, SignRule::plusOnly);
    // Checked before the cast, which would turn 65536 into 0.
    if (!value || *value < 1 || *value > highestPort) {
        throw DiscoveryPacketError(DiscoveryPacketError::Kind::invalidPort);
    }
    return quint16(*value);
}

} // namespace

Machine CncDiscoveryDatagram::decode(QByteArrayView datagram)
{
    const auto text = decodeStrictUtf8(datagram);
    if (!text) {
        throw DiscoveryPacketError(DiscoveryPacketError::Kind::invalidUTF8);
    }
    // Trimming removes a line end that would keep a last field of "1" from matching. Empty parts
    // are kept so that a missing name does not shift the others: ",A,8080,1" still has four
    // fields, with A as the address.
    const QStringList fields = text->trimmed().split(u',', Qt::KeepEmptyParts);
    if (fields.size() < 4) {
        throw DiscoveryPacketError(DiscoveryPacketError::Kind::insufficientFields);
    }
    if (!isDottedDecimalIPv4(fields[1])) {
        throw DiscoveryPacketError(DiscoveryPacketError::Kind::invalidAddress);
    }
    const quint16 port = announcedPort(fields[2]);
    // Fields after the fourth are ignored, and any busy field other than exactly "1" counts as not
    // busy.
    return Machine{
        .name = fields[0].isEmpty() ? QStringLiteral("CNC machine") : fields[0],
        .model = std::nullopt,
        .ipAddress = fields[1],
        .port = port,
        .status = fields[3] == u"1" ? ConnectionStatus::busy : ConnectionStatus::discovered,
    };
}

} // namespace quorvel
