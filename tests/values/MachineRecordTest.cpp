/*
 * Checks the machine record: its identity, its equality and hash, its JSON form and the text
 * values of its connection status. The tests start from one sample machine and change a single
 * member at a time, so a failure points at that member. Identity rests on address and port, while
 * equality also sees name, model and status. Reading JSON is strict about types and ranges and
 * gives an empty optional for a refused value, but it tolerates unknown members.
 */
#include "support/QtPrinters.h"
#include "values/ConnectionStatus.h"
#include "values/Machine.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace quorvel {
namespace {

// Returns a fresh value on each call, so a test can alter its copy without touching the others.
Machine mill(quint16 port = 2222)
{
    return Machine{.name = QStringLiteral("Mill 1"),
        .model = std::nullopt,
        .ipAddress = QStringLiteral("192.168.1.20"),
        .port = port,
        .status = ConnectionStatus::discovered};
}

TEST(MachineIdentity, IsAddressColonAndPlainDecimalPort)
{
    // The digits carry no grouping or padding, so the largest port reads 65535, and port 0 still
    // gives a valid identity.
    for (const auto& [port, id] : {std::pair{quint16(80), "10.0.0.7:80"}, std::pair{quint16(0), "10.0.0.7:0"},
             std::pair{quint16(65535), "10.0.0.7:65535"}}) {
        Machine machine = mill(port);
        machine.ipAddress = QStringLiteral("10.0.0.7");
        EXPECT_EQ(machine.id(), QString::fromLatin1(id));
    }
}

TEST(MachineIdentity, EqualityIsStricterThanIdentity)
{
    Machine renamed = mill();
    renamed.name = QStringLiteral("Mill 2");
    Machine busy = mill();
    busy.status = ConnectionStatus::busy;
    Machine emptyModel = mill();
    // An optional holding an empty string is not the same as `std::nullopt`: the first means a
    // model that is blank, the second no model.
    emptyModel.model = QString();

    for (const Machine& other : {renamed, busy, emptyModel}) {
        EXPECT_EQ(other.id(), mill().id());
        EXPECT_NE(other, mill());
    }
    EXPECT_EQ(mill(), mill());
    EXPECT_EQ(qHash(mill()), qHash(mill()));
    // The standard hash must agree with `qHash`, so standard and Qt containers see the same value.
    EXPECT_EQ(std::hash<Machine>{}(emptyModel), qHash(emptyModel));
}

TEST(MachineJson, WritesTheFourMembersOfARecordWithoutModel)
{
    const QJsonObject json = mill().toJson();
    // Without a model the key is left out altogether; it is not written as null.
    EXPECT_EQ(json,
        (QJsonObject{{"name", "Mill 1"}, {"ipAddress", "192.168.1.20"}, {"port", 2222}, {"status", "discovered"}}));
    EXPECT_TRUE(json.value("port").isDouble());
}

TEST(MachineJson, RoundTripsThroughStoredBytes)
{
    Machine withModel = mill(65535);
    withModel.model = QStringLiteral("R2");
    withModel.status = ConnectionStatus::unavailable;
    Machine emptyModel = mill(0);
    emptyModel.model = QString();

    for (const Machine& machine : {mill(), withModel, emptyModel}) {
        const QByteArray bytes = QJsonDocument(machine.toJson()).toJson(QJsonDocument::Compact);
        // The machine with the blank model must come back with a blank model, not with none, and
        // the bounds 0 and 65535 must survive as well.
        EXPECT_EQ(Machine::fromJson(QJsonDocument::fromJson(bytes).object()), machine) << bytes.constData();
    }
    // The key has to be written even for an empty string, since a missing key reads back as no
    // model.
    EXPECT_TRUE(emptyModel.toJson().contains("model"));
}

TEST(MachineJson, NullModelAndUnknownMembersReadAsNoModel)
{
    QJsonObject json = mill().toJson();
    json.insert("model", QJsonValue::Null);
    json.insert("firmware", QJsonArray{1, 2});
    EXPECT_EQ(Machine::fromJson(json), mill());
}

TEST(MachineJson, RefusesMissingWrongTypedOrOutOfRangeMembers)
{
    const QJsonObject good = mill().toJson();
    // Works on a copy of the good record, so each case has exactly one fault and cannot be refused
    // for another reason.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed.insert(QLatin1StringView(key), value);
        return changed;
    };
    const auto without = [&](const char* key) {
        QJsonObject changed = good;
        changed.remove(QLatin1StringView(key));
        return changed;
    };
    // Ports out of range must be refused before they are narrowed: cut down to 16 bits, 70000
    // would become 4464, 65536 would become 0 and -1 would become 65535. Null is refused for the
    // name and the port, though for the model it means none.
    const QJsonValue refused[] = {
        with("status", "Busy"),
        with("status", " busy"),
        with("status", 3),
        with("port", 70000),
        with("port", 65536),
        with("port", -1),
        with("port", 22.5),
        with("port", "2222"),
        with("port", 1e300),
        with("port", std::numeric_limits<double>::quiet_NaN()),
        with("port", std::numeric_limits<double>::infinity()),
        with("port", QJsonValue::Null),
        with("name", QJsonValue::Null),
        with("name", QJsonObject{{"name", "Mill 1"}}),
        with("ipAddress", 19216812),
        with("model", 7),
        with("model", QJsonArray{}),
        without("name"),
        without("ipAddress"),
        without("port"),
        without("status"),
        QJsonArray{good},
        QJsonValue("Mill 1"),
        QJsonValue(),
    };
    // Reports the position in the list, counted from 0, because the values have no short text of
    // their own.
    for (size_t index = 0; index < std::size(refused); ++index) {
        EXPECT_FALSE(Machine::fromJson(refused[index]).has_value()) << "case " << index;
    }
}

TEST(MachineJson, ReadsPortBoundsAndIntegralDoubles)
{
    const QJsonObject good = mill().toJson();
    // JSON does not tell 2222 from 2222.0, so a double without a fraction is a valid port, and
    // both ends of the range are included.
    for (const double port : {0.0, 65535.0, 2222.0}) {
        QJsonObject json = good;
        json.insert("port", port);
        const auto machine = Machine::fromJson(json);
        ASSERT_TRUE(machine.has_value()) << port;
        EXPECT_EQ(machine->port, quint16(port));
    }
}

TEST(ConnectionStatusText, ReadsOnlyTheExactTextValues)
{
    // Going to text and back must give the same status, which also means that no two of these
    // share a text.
    for (const auto status : {ConnectionStatus::discovered, ConnectionStatus::connecting, ConnectionStatus::connected,
             ConnectionStatus::busy, ConnectionStatus::unavailable}) {
        EXPECT_EQ(connectionStatusFromText(connectionStatusText(status)), status);
    }
    EXPECT_EQ(connectionStatusText(ConnectionStatus::busy), QStringLiteral("busy"));
    // Matching neither trims blanks nor ignores letter case, and unknown or empty text gives no
    // status instead of a default.
    for (const char* text : {" busy", "busy ", "Busy", "BUSY", "", "offline"}) {
        EXPECT_FALSE(connectionStatusFromText(QString::fromLatin1(text)).has_value()) << text;
    }
}

} // namespace
} // namespace quorvel
