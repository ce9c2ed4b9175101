/*
 * Checks how the text of a discovery announcement, with its comma-separated name, address, port
 * and busy flag, becomes a Machine or a DiscoveryPacketError. Tables of datagrams run through
 * decode(), which turns the exception into a value, so accepted and refused input can be compared
 * alike; decoded() is the shortcut for input that must be accepted. The address rule and the error
 * texts are also tested on their own, without a datagram.
 */
#include "base/IPv4Address.h"
#include "discovery/CncDiscoveryDatagram.h"
#include "support/QtPrinters.h"
#include "values/DiscoveryPacketError.h"

#include <gtest/gtest.h>

#include <variant>

namespace quorvel {
namespace {

using Kind = DiscoveryPacketError::Kind;

// The decoded machine, or the case of the error it raised.
std::variant<Machine, Kind> decode(QByteArrayView datagram)
{
    try {
        return CncDiscoveryDatagram::decode(datagram);
    } catch (const DiscoveryPacketError& error) {
        // Only this type of error is turned into a value; any other exception leaves the helper
        // and fails the test.
        return error.kind();
    }
}

Machine decoded(QByteArrayView datagram)
{
    const auto result = decode(datagram);
    if (!std::holds_alternative<Machine>(result)) {
        // ASSERT macros work only in functions returning void, so the failure is recorded and an
        // empty machine returned, which lets the rest of a table run. Printing data() needs text
        // that ends in a null byte, as the literals and QByteArrays passed here do.
        ADD_FAILURE() << "refused: " << datagram.data() << " with case " << int(std::get<Kind>(result));
        return {};
    }
    return std::get<Machine>(result);
}

TEST(DiscoveryDatagram, DecodesAnAnnouncementEndingInALineFeed)
{
    EXPECT_EQ(decoded("Mill 1,192.168.1.20,2222,0\n"),
        (Machine{.name = QStringLiteral("Mill 1"),
            .model = std::nullopt,
            .ipAddress = QStringLiteral("192.168.1.20"),
            .port = 2222,
            .status = ConnectionStatus::discovered}));
}

TEST(DiscoveryDatagram, NamesAndBusyFlags)
{
    struct Case {
        const char* datagram;
        const char* name;
        ConnectionStatus status;
    };
    // Only a fourth field of exactly "1" means busy: "true", "01" and " 1" all read as discovered.
    // That field may be empty but must be there, and further fields are ignored. An empty name
    // becomes "CNC machine". Blanks outside ASCII are trimmed from the ends of the text as well.
    const Case cases[] = {
        {",10.0.0.1,2222,1", "CNC machine", ConnectionStatus::busy},
        {"M,10.0.0.1,2222,true", "M", ConnectionStatus::discovered},
        {"M,10.0.0.1,2222,0", "M", ConnectionStatus::discovered},
        {"M,10.0.0.1,2222,01", "M", ConnectionStatus::discovered},
        {"M,10.0.0.1,2222, 1", "M", ConnectionStatus::discovered},
        {"M,10.0.0.1,2222,", "M", ConnectionStatus::discovered},
        {"M,10.0.0.1,2222,1,extra,,", "M", ConnectionStatus::busy},
        // Only the whole text is trimmed: blanks around the name inside the text stay.
        {" \t Mill 1  ,10.0.0.1,2222,1 \r\n", "Mill 1  ", ConnectionStatus::busy},
        {"\xC2\xA0\xE2\x80\xA8Mill,10.0.0.1,2222,1\xE3\x80\x80", "Mill", ConnectionStatus::busy},
        {"Fr\xC3\xA4se \xE2\x9C\x93,10.0.0.1,2222,1", "Fr\xC3\xA4se \xE2\x9C\x93", ConnectionStatus::busy},
    };
    for (const Case& test : cases) {
        const Machine machine = decoded(test.datagram);
        EXPECT_EQ(machine.name, QString::fromUtf8(test.name)) << test.datagram;
        EXPECT_EQ(machine.status, test.status) << test.datagram;
        EXPECT_FALSE(machine.model.has_value());
    }
}

TEST(DiscoveryDatagram, Ports)
{
    struct Case {
        const char* field;
        quint16 port;
    };
    // One plus sign and any of these leading zeros are allowed. The long run of zeros still means
    // 2222, so the length of the field can't serve as a check for overflow. 1 and 65535 are the
    // ends of the accepted range.
    const Case cases[] = {
        {"+2222", 2222},
        {"02222", 2222},
        {"0000000000000000000000000000002222", 2222},
        {"65535", 65535},
        {"1", 1},
    };
    for (const Case& test : cases) {
        const QByteArray datagram = QByteArray("M,10.0.0.1,") + test.field + ",0";
        EXPECT_EQ(decoded(datagram).port, test.port) << test.field;
    }
}

TEST(DiscoveryDatagram, RefusalsAndTheirOrder)
{
    struct Case {
        QByteArray datagram;
        Kind kind;
    };
    const Case cases[] = {
        {"", Kind::insufficientFields},
        {" \r\n", Kind::insufficientFields},
        {"M,10.0.0.1,2222", Kind::insufficientFields},
        {"M,192.168.001.20,2222,0", Kind::invalidAddress},
        {"M,192.168.1,2222,0", Kind::invalidAddress},
        {"M,192.168.1.256,2222,0", Kind::invalidAddress},
        {"M,192.168..20,2222,0", Kind::invalidAddress},
        {"M, 192.168.1.20,2222,0", Kind::invalidAddress},
        {"M,,2222,0", Kind::invalidAddress},
        {"M,10.0.0.1,0,0", Kind::invalidPort},
        {"M,10.0.0.1,65536,0", Kind::invalidPort},
        {"M,10.0.0.1,,0", Kind::invalidPort},
        {"M,10.0.0.1,-1,0", Kind::invalidPort},
        {"M,10.0.0.1,+,0", Kind::invalidPort},
        {"M,10.0.0.1,++2222,0", Kind::invalidPort},
        {"M,10.0.0.1,22a,0", Kind::invalidPort},
        // A line break inside the text is not trimmed away.
        {"M,10.0.0.1,2222\n,", Kind::invalidPort},
        {"M,10.0.0.1, 2222,0", Kind::invalidPort},
        {"M,10.0.0.1,18446744073709553838,0", Kind::invalidPort},
        {"M,10.0.0.1,99999999999999999999999999999999999999,0", Kind::invalidPort},
        // The first failing check decides.
        {"M,10.0.0.256,0,0", Kind::invalidAddress},
        {"M,10.0.0.1,2222,0\xFF", Kind::invalidUTF8},
        {"\xFF,10.0.0.1", Kind::invalidUTF8},
        {"M,10.0.0.1,2222,0\xC3", Kind::invalidUTF8},
        {"M\xED\xA0\x80,10.0.0.1,2222,0", Kind::invalidUTF8},
    };
    for (const Case& test : cases) {
        const auto result = decode(test.datagram);
        // Has to stop the test here, since std::get would throw if the datagram had been decoded
        // to a machine.
        ASSERT_TRUE(std::holds_alternative<Kind>(result)) << test.datagram.toStdString();
        EXPECT_EQ(std::get<Kind>(result), test.kind) << test.datagram.toStdString();
    }
}

// The decoder judges only the form of an address, not whether a machine could have it.
TEST(DiscoveryDatagram, AnyAddressIsKeptAsWritten)
{
    EXPECT_EQ(decoded("M,0.0.0.0,2222,0").ipAddress, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(decoded("M,255.255.255.255,2222,0").ipAddress, QStringLiteral("255.255.255.255"));
}

TEST(DottedDecimalIPv4, AcceptsOnlyCanonicalFourPartAddresses)
{
    for (const char* text : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "10.0.0.7", "1.20.100.0"}) {
        EXPECT_TRUE(isDottedDecimalIPv4(QString::fromLatin1(text))) << text;
    }
    const char* refused[] = {"192.168.1", "192.168.1.256", "192.168.01.20", "192.168..20", "+1.2.3.4", "-1.2.3.4",
        " 1.2.3.4", "1.2.3.4 ", "1.2.3.4.", ".1.2.3.4", "1.2.3.4.5", "", "...", "1.2.3.a", "1.2.3.0x1", "1.2.3.1000",
        "1.2.3.00", "1.2.3.000", "1.2.3.-0", "1.2.3.+0", "1.2.3.4\n", "\xD9\xA1.2.3.4", "\xEF\xBC\x91.2.3.4"};
    for (const char* text : refused) {
        // Read as UTF-8 because the last two texts begin with a character of several bytes, which
        // Latin-1 would split into one character per byte.
        EXPECT_FALSE(isDottedDecimalIPv4(QString::fromUtf8(text))) << text;
    }
}

TEST(DiscoveryPacketError, EveryCaseHasItsOwnText)
{
    QStringList texts;
    // Each text is compared with those gathered before it, so two cases sharing a text fail at the
    // second. A new case has to be added to this list by hand.
    for (const Kind kind : {Kind::invalidUTF8, Kind::insufficientFields, Kind::invalidAddress, Kind::invalidPort}) {
        const QString text = DiscoveryPacketError(kind).description();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(texts.contains(text));
        texts.append(text);
    }
    // Two separate errors are equal when their cases are.
    EXPECT_EQ(DiscoveryPacketError(Kind::invalidPort), DiscoveryPacketError(Kind::invalidPort));
    EXPECT_FALSE(DiscoveryPacketError(Kind::invalidPort) == DiscoveryPacketError(Kind::invalidAddress));
}

} // namespace
} // namespace quorvel
