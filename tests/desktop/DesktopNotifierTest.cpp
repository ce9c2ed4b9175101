/*
 * Sends desktop notices through DesktopNotifier over a real session bus and checks both the call
 * that goes out and the answer its callback gets. One test puts a fake server on a second
 * connection, under the name of the notification service, and inspects the Notify call it kept.
 * The other needs that name to be free, then tries a connection that never opened. Answers that
 * come over the bus need a running event loop, so the tests wait with qWaitFor.
 */
#include "desktop/DesktopNotifier.h"
#include "support/QtPrinters.h"

#include "QuorvelConfig.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <optional>

// Runs under dbus-run-session: the session bus is a private one of this test.

namespace quorvel {
namespace {

// Used both as the bus name to own and as the interface that a Notify call must name.
const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

// A notification server on its own connection to the bus, which keeps every Notify call.
class FakeNotificationServer final : public QDBusVirtualObject {
public:
    FakeNotificationServer()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server")))
    {
        // The object is registered before the name, so whoever finds the service also finds the
        // object behind it.
        EXPECT_TRUE(bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this));
        EXPECT_TRUE(bus_.registerService(notificationService));
    }
    ~FakeNotificationServer() override
    {
        // Gives the name back, because the test without a service asserts that nobody owns it.
        bus_.unregisterService(notificationService);
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false tells Qt that the call was not handled here.
        if (message.interface() != notificationService || message.member() != QStringLiteral("Notify")) {
            return false;
        }
        calls.append(message);
        // The id is counted after the append, so the first notice gets 1. The cast to uint gives
        // the reply the unsigned type that Notify returns.
        connection.send(message.createReply(QVariantList{uint(calls.size())}));
        return true;
    }

    QList<QDBusMessage> calls;

private:
    QDBusConnection bus_;
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            // A skip in SetUp also keeps the test body from running.
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        }
    }
};

TEST_F(DesktopNotifierTest, SendsTheNoticeToTheNotificationService)
{
    FakeNotificationServer server;
    std::optional<bool> shown;
    // The notifier is a temporary, gone at the end of this statement; the callback must still be
    // called when the answer comes.
    DesktopNotifier().notify(QStringLiteral("Upload finished"), QStringLiteral("“part.nc” arrived on Mill 1."),
        [&](bool delivered) { shown = delivered; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
    EXPECT_TRUE(*shown);

    ASSERT_EQ(server.calls.size(), 1);
    const QList<QVariant> arguments = server.calls.constFirst().arguments();
    ASSERT_EQ(arguments.size(), 8);
    const QString identifier = QString::fromLatin1(config::appIdentifier);
    EXPECT_EQ(arguments.at(0).toString(), QStringLiteral("Quorvel"));
    EXPECT_EQ(arguments.at(1).toUInt(), 0U);
    EXPECT_EQ(arguments.at(2).toString(), identifier);
    EXPECT_EQ(arguments.at(3).toString(), QStringLiteral("Upload finished"));
    EXPECT_EQ(arguments.at(4).toString(), QStringLiteral("“part.nc” arrived on Mill 1."));
    EXPECT_EQ(arguments.at(5).toStringList(), QStringList());
    EXPECT_EQ(arguments.at(7).toInt(), -1);
    // toUInt() and toInt() convert between types, so only the signature pins down the types
    // actually sent.
    EXPECT_EQ(server.calls.constFirst().signature(), QStringLiteral("susssasa{sv}i"));
}

TEST_F(DesktopNotifierTest, WithoutAServiceOrABusNothingIsShownAndNothingWaits)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_FALSE(bus->isServiceRegistered(notificationService));
    // The bus starts an activatable service on the first call to it, so a free name alone doesn't
    // mean that nobody will answer.
    if (bus->activatableServiceNames().value().contains(notificationService)) {
        GTEST_SKIP() << "a notification server installed here would start on this bus";
    }
    const DesktopNotifier::Timings timings{.replyTimeout = std::chrono::milliseconds(300)};
    std::optional<bool> shown;
    DesktopNotifier(QDBusConnection::sessionBus(), timings)
        .notify(QStringLiteral("Upload failed"), QStringLiteral("body"), [&](bool delivered) { shown = delivered; });
    // The call itself returns before any answer; the bus then answers that nobody serves it.
    EXPECT_FALSE(shown.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
    EXPECT_FALSE(*shown);

    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/quorvel-test-bus"), QStringLiteral("none"));
    shown.reset();
    DesktopNotifier(noBus, timings).notify(QStringLiteral("s"), QStringLiteral("b"), [&](bool delivered) {
        shown = delivered;
    });
    // No event loop has run since the call, so the callback must have come from within notify().
    // An empty optional doesn't equal false, so a callback that never came fails here too.
    EXPECT_EQ(shown, false);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
} // namespace quorvel
