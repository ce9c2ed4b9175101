#include "discovery/LANMachineDiscoverer.h"
#include "base/Caught.h"
#include "base/QuorvelError.h"

#include "support/CallbackLog.h"
#include "support/HeldPort.h"
#include "support/IoThread.h"
#include "support/QtPrinters.h"
#include "support/SocketTable.h"
#include "support/SpawnedOperation.h"

#include <asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <optional>
#include <system_error>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::CallbackLog;
using testing::HeldUdpPort;
using testing::IoThread;
using testing::SpawnedOperation;
using testing::udpSocketsBoundTo;

constexpr auto longRun = 10000ms;
// A tenth of the window's three-second scan: long enough for a loaded machine to send a few
// announcements before the run ends.
constexpr auto shortRun = 300ms;

#if defined(SO_REUSEPORT)
using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
#endif

// Another listener on all addresses of the port, optionally sharing it in every way the system offers.
asio::ip::udp::socket boundSocket(asio::io_context& context, quint16 port, bool reuse, std::error_code& error)
{
    asio::ip::udp::socket socket(context);
    socket.open(asio::ip::udp::v4());
    // Sharing has to be set before bind(), as it decides whether the bind succeeds.
    if (reuse) {
        socket.set_option(asio::socket_base::reuse_address(true));
#if defined(SO_REUSEPORT)
        socket.set_option(ReusePort(true));
#endif
    }
    // Only a failed bind is reported through error, since callers expect it. Trouble in the steps
    // before throws.
    socket.bind({asio::ip::address_v4::any(), port}, error);
    return socket;
}

// The port that a run listens on, held for the test's whole life.
struct RunPort {
    HeldUdpPort held{HeldUdpPort::Sharing::withListeners};
    quint16 number = held.port();

    // No socket but the holder is bound to it any more.
    [[nodiscard]] bool freedByTheRun() const { return udpSocketsBoundTo(number) == 1; }
};

// The receive buffer the kernel grants a socket that asks for the discoverer's size.
int grantedReceiveBuffer()
{
    asio::io_context context;
    asio::ip::udp::socket socket(context, asio::ip::udp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4 * 1024 * 1024));
    asio::socket_base::receive_buffer_size granted;
    // The kernel may grant less than was asked for without an error, so the size is read back.
    socket.get_option(granted);
    return granted.value();
}

Machine machine(const char* name, const char* address, quint16 port, ConnectionStatus status)
{
    return Machine{QString::fromUtf8(name), std::nullopt, QString::fromUtf8(address), port, status};
}

// Sends datagrams to a port on the loopback address. Sending is synchronous, so its context never
// has to run. Each object has a socket of its own and thus a separate sender port.
class Announcer {
public:
    explicit Announcer(quint16 port) : target_(asio::ip::address_v4::loopback(), port) { }

    void send(const QByteArray& datagram)
    {
        socket_.send_to(asio::buffer(datagram.constData(), static_cast<std::size_t>(datagram.size())), target_);
    }

private:
    asio::io_context context_;
    asio::ip::udp::socket socket_{context_, asio::ip::udp::v4()};
    asio::ip::udp::endpoint target_;
};

TEST(LANMachineDiscoverer, ReportsEachAnnouncedMachineOncePerRunThenEndsAndFreesThePort)
{
    CallbackLog log;
    IoThread network;
    const RunPort port;
    LANMachineDiscoverer discoverer(network.context(), port.number);
    Announcer announcer(port.number);

    const auto handle
        = SpawnedOperation::spawn(network.context(), discoverer.discover(shortRun, log.onMachine()), log.onEnd());
    announcer.send("Mill 1,192.168.1.20,2222,0\n");
    announcer.send("Renamed,192.168.1.20,2222,1"); // same id: dropped
    announcer.send("Mill 1,192.168.1.20,2223,0");  // another port is another machine
    announcer.send("");
    announcer.send("Mill 2,192.168.1.21");
    announcer.send("\xff,192.168.1.22,2222,0");
    announcer.send("Mill 3,192.168.001.23,2222,0");
    announcer.send("Mill 4,192.168.1.24,0,0");
    announcer.send(",10.0.0.7,80,1");

    ASSERT_TRUE(log.waitForEnds(1));
    EXPECT_EQ(log.ends().front(), nullptr);
    const std::vector expected{
        machine("Mill 1", "192.168.1.20", 2222, ConnectionStatus::discovered),
        machine("Mill 1", "192.168.1.20", 2223, ConnectionStatus::discovered),
        machine("CNC machine", "10.0.0.7", 80, ConnectionStatus::busy),
    };
    EXPECT_EQ(log.machines(), expected);
    EXPECT_EQ(log.threads(), std::set{network.id()});
    EXPECT_TRUE(port.freedByTheRun());
    EXPECT_TRUE(network.drains());
}

TEST(LANMachineDiscoverer, EveryRunStartsAfreshAndARunWithoutAnnouncementsEndsNormally)
{
    CallbackLog first;
    CallbackLog second;
    CallbackLog quiet;
    IoThread network;
    const RunPort port;
    LANMachineDiscoverer discoverer(network.context(), port.number);
    Announcer announcer(port.number);

    for (auto* log : {&first, &second}) {
        const auto handle
            = SpawnedOperation::spawn(network.context(), discoverer.discover(shortRun, log->onMachine()), log->onEnd());
        announcer.send("Mill 1,192.168.1.20,2222,0");
        ASSERT_TRUE(log->waitForEnds(1));
        EXPECT_EQ(log->machines().size(), 1U);
    }
    const auto handle
        = SpawnedOperation::spawn(network.context(), discoverer.discover(shortRun, quiet.onMachine()), quiet.onEnd());
    ASSERT_TRUE(quiet.waitForEnds(1));
    EXPECT_EQ(quiet.ends().front(), nullptr);
    EXPECT_TRUE(quiet.machines().empty());
}

TEST(LANMachineDiscoverer, SharesThePortOnlyWithListenersThatAllowIt)
{
    for (const bool otherAllowsReuse : {false, true}) {
        SCOPED_TRACE(otherAllowsReuse ? "other listener shares" : "other listener holds the port alone");
        // Not sharing, the holder itself is the other listener.
        const HeldUdpPort held(otherAllowsReuse ? HeldUdpPort::Sharing::withListeners : HeldUdpPort::Sharing::none);
        const quint16 port = held.port();
        asio::io_context context;
        std::error_code bindError;
        std::optional<asio::ip::udp::socket> other;
        if (otherAllowsReuse) {
            other.emplace(boundSocket(context, port, true, bindError));
            ASSERT_FALSE(bindError);
        }
        CallbackLog log;
        IoThread network;
        LANMachineDiscoverer discoverer(network.context(), port);

        const auto handle = SpawnedOperation::spawn(network.context(),
            discoverer.discover(otherAllowsReuse ? shortRun : longRun, log.onMachine()), log.onEnd());

        ASSERT_TRUE(log.waitForEnds(1));
        const auto error = caught<std::system_error>(log.ends().front());
        if (otherAllowsReuse) {
            EXPECT_EQ(log.ends().front(), nullptr);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), make_error_code(asio::error::address_in_use));
        }
        EXPECT_TRUE(log.machines().empty());
        EXPECT_TRUE(network.drains());
    }
}

TEST(LANMachineDiscoverer, AnotherListenerOnThePortTakesNoAnnouncementAwayFromTheRun)
{
    // The other listener offers every kind of sharing; had the run joined it in port reuse, the
    // kernel would share the senders out between the two.
    const RunPort port;
    asio::io_context context;
    std::error_code bindError;
    const auto other = boundSocket(context, port.number, true, bindError);
    ASSERT_FALSE(bindError);
    CallbackLog log;
    IoThread network;
    LANMachineDiscoverer discoverer(network.context(), port.number);

    const auto handle
        = SpawnedOperation::spawn(network.context(), discoverer.discover(longRun, log.onMachine()), log.onEnd());
    constexpr int senders = 16;
    for (int sender = 0; sender < senders; ++sender) {
        Announcer(port.number).send(QStringLiteral("Mill %1,192.168.1.%1,2222,0").arg(sender + 1).toUtf8());
    }

    EXPECT_TRUE(log.waitForMachines(senders)) << log.machines().size() << " of " << senders << " machines";
}

TEST(LANMachineDiscoverer, ListsEveryMachineOfABurstOfAThousandAnnouncements)
{
    // Sent back to back without a pause: four times what the kernel's default receive buffer
    // holds. A kernel that caps the buffer lower than the burst needs leaves it to the scheduler.
    if (grantedReceiveBuffer() < 1024 * 1024) {
        GTEST_SKIP() << "the kernel grants only " << grantedReceiveBuffer() << " bytes of receive buffer";
    }
    CallbackLog log;
    IoThread network;
    const RunPort port;
    LANMachineDiscoverer discoverer(network.context(), port.number);
    Announcer announcer(port.number);

    const auto handle
        = SpawnedOperation::spawn(network.context(), discoverer.discover(longRun, log.onMachine()), log.onEnd());
    constexpr int machines = 1000;
    for (int index = 0; index < machines; ++index) {
        announcer.send(
            QStringLiteral("Mill %1,10.1.%2.%3,2222,0").arg(index).arg(index / 250).arg(index % 250).toUtf8());
    }

    ASSERT_TRUE(log.waitForMachines(machines)) << log.machines().size() << " of " << machines << " machines";
    EXPECT_EQ(log.machines().back(), machine("Mill 999", "10.1.3.249", 2222, ConnectionStatus::discovered));
}

TEST(LANMachineDiscoverer, ACancelledRunEndsAtOnceClosesItsSocketAndReportsNoMore)
{
    for (const bool dropHandle : {false, true}) {
        SCOPED_TRACE(dropHandle ? "handle destroyed" : "handle cancelled");
        CallbackLog log;
        IoThread network;
        const RunPort port;
        LANMachineDiscoverer discoverer(network.context(), port.number);
        Announcer announcer(port.number);

        auto handle
            = SpawnedOperation::spawn(network.context(), discoverer.discover(longRun, log.onMachine()), log.onEnd());
        announcer.send("Mill 1,192.168.1.20,2222,0");
        ASSERT_TRUE(log.waitForMachines(1));
        if (dropHandle) {
            // Waits for the run's end, which nobody hears of any more.
            handle.reset();
        } else {
            handle->cancel();
            ASSERT_TRUE(log.waitForEnds(1));
            EXPECT_TRUE(testing::endedByCancellation(log.ends().front()));
        }
        announcer.send("Mill 2,192.168.1.21,2222,0");

        // Nothing pending any more, well before the run's duration: socket closed, timer withdrawn.
        EXPECT_TRUE(network.drains());
        EXPECT_EQ(log.machines().size(), 1U);
        EXPECT_EQ(log.ends().size(), dropHandle ? 0U : 1U);
    }
}

} // namespace
} // namespace quorvel
