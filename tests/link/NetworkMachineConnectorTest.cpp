/*
 * Exercises NetworkMachineConnector::check(), a coroutine that finds out whether a machine accepts
 * a TCP connection. The tests set a listener that accepts, refuses or stays silent against it,
 * spawn the check on an io_context, and read its outcome from a CallbackLog: which error ended it,
 * on which thread and how many times. The handle that spawn() returns has to live until the
 * outcome is logged, since destroying it drops the check without a callback. Draining the network
 * afterwards shows that no socket or timer was left pending.
 */
#include "link/NetworkMachineConnector.h"
#include "base/Caught.h"
#include "base/QuorvelError.h"

#include "support/CallbackLog.h"
#include "support/IoThread.h"
#include "support/QtPrinters.h"
#include "support/SpawnedOperation.h"
#include "support/UnresponsiveListener.h"
#include "values/BadURLError.h"
#include "values/UploadError.h"

#include <asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::CallbackLog;
using testing::IoThread;
using testing::SpawnedOperation;

// Long enough that a test that waited for it would fail its own wait first.
constexpr auto neverTimesOut = 10000ms;

Machine machineAt(const QString& address, quint16 port)
{
    return Machine{QStringLiteral("Mill"), std::nullopt, address, port, ConnectionStatus::discovered};
}

Machine machineAt(const asio::ip::tcp::endpoint& endpoint)
{
    return machineAt(QString::fromStdString(endpoint.address().to_string()), endpoint.port());
}

// Compares the kind alone, so a time-out counts whatever else the error carries.
bool isTimedOut(const std::exception_ptr& error)
{
    const auto uploadError = caught<UploadError>(error);
    return uploadError && uploadError->kind() == UploadError::Kind::timedOut;
}

// A loopback listener that accepts, as a machine does.
struct AcceptingListener {
    // Declared before the acceptor that is built on it. No thread runs it, because the acceptor is
    // used with blocking calls.
    asio::io_context context;
    // Opens, binds and listens at once; port 0 lets the system choose a free one. From then on the
    // system completes handshakes by itself, so a check can succeed before accept() is called.
    asio::ip::tcp::acceptor acceptor{context, {asio::ip::address_v4::loopback(), 0}};

    [[nodiscard]] asio::ip::tcp::endpoint endpoint() const { return acceptor.local_endpoint(); }

    // True when the peer of the next accepted connection closes it within the time.
    bool nextConnectionIsClosed()
    {
        auto connection = acceptor.accept();
        pollfd descriptor{connection.native_handle(), POLLIN, 0};
        // Waits up to 2 s for something to read, which includes the peer's close. Zero means the
        // time ran out and -1 an error; both count as not closed.
        if (::poll(&descriptor, 1, 2000) != 1) {
            return false;
        }
        char byte = 0;
        std::error_code error;
        // No bytes and eof is an orderly close. Data or a connection reset gives false.
        return connection.read_some(asio::buffer(&byte, 1), error) == 0 && error == asio::error::eof;
    }
};

TEST(NetworkMachineConnector, SucceedsOnceEstablishedOnTheNetworkThreadAndClosesAtOnce)
{
    CallbackLog log;
    AcceptingListener machine;
    IoThread network;
    NetworkMachineConnector connector(neverTimesOut);

    const auto handle
        = SpawnedOperation::spawn(network.context(), connector.check(machineAt(machine.endpoint())), log.onEnd());

    ASSERT_TRUE(log.waitForEnds(1));
    EXPECT_EQ(log.ends().front(), nullptr);
    EXPECT_EQ(log.threads(), std::set{network.id()});
    // The connection has been waiting in the backlog since the check succeeded, so accept()
    // returns without delay.
    EXPECT_TRUE(machine.nextConnectionIsClosed());
    EXPECT_TRUE(network.drains());
    // Counted again once nothing is pending, to catch a second callback that came late, for
    // instance from the timer.
    EXPECT_EQ(log.ends().size(), 1U);
}

TEST(NetworkMachineConnector, FailsAtOnceWithTheTransportErrorOrTheRefusedPort)
{
    asio::io_context context;
    // Bound but not listening: connections to it are refused, and no one else can take the port.
    asio::ip::tcp::acceptor closedPort(context);
    closedPort.open(asio::ip::tcp::v4());
    closedPort.bind({asio::ip::address_v4::loopback(), 0});

    struct Case {
        Machine machine;
        std::error_code transportError; // none: the refused-port error
    };
    // The system refuses the first and port 0 the second before any transport error arises. The
    // third address is a name instead of an IP address, and has to end as an invalid argument.
    const Case cases[] = {
        {machineAt(QStringLiteral("127.0.0.1"), closedPort.local_endpoint().port()),
            make_error_code(asio::error::connection_refused)},
        {machineAt(QStringLiteral("127.0.0.1"), 0), {}},
        {machineAt(QStringLiteral("mill.local"), 2222), make_error_code(asio::error::invalid_argument)},
    };
    for (const auto& [machine, transportError] : cases) {
        SCOPED_TRACE(machine.id().toStdString());
        CallbackLog log;
        IoThread network;
        NetworkMachineConnector connector(neverTimesOut);

        const auto handle = SpawnedOperation::spawn(network.context(), connector.check(machine), log.onEnd());

        ASSERT_TRUE(log.waitForEnds(1));
        const auto error = log.ends().front();
        // A default error_code holds zero and converts to false, which sends the port 0 case to
        // the other branch.
        if (transportError) {
            const auto systemError = caught<std::system_error>(error);
            ASSERT_TRUE(systemError);
            EXPECT_EQ(systemError->code(), transportError);
        } else {
            const auto badURL = caught<BadURLError>(error);
            ASSERT_TRUE(badURL);
            EXPECT_EQ(badURL->description(), QStringLiteral("unsupported URL"));
        }
        // An outcome that needs no network traffic, such as the one for port 0, must still be
        // reported on the network thread.
        EXPECT_EQ(log.threads(), std::set{network.id()});
        EXPECT_TRUE(network.drains());
        EXPECT_EQ(log.ends().size(), 1U);
    }
}

TEST(NetworkMachineConnector, TimesOutWhenTheConnectionIsNeitherEstablishedNorRefused)
{
    CallbackLog log;
    testing::UnresponsiveListener machine;
    IoThread network;
    NetworkMachineConnector connector(300ms);

    const auto handle
        = SpawnedOperation::spawn(network.context(), connector.check(machineAt(machine.endpoint())), log.onEnd());

    ASSERT_TRUE(log.waitForEnds(1));
    EXPECT_TRUE(isTimedOut(log.ends().front()));
    // The silent listener would leave the handshake pending, so the network can drain only if the
    // time-out also closed the socket.
    EXPECT_TRUE(network.drains()) << "the pending connection was not closed";
    EXPECT_EQ(log.ends().size(), 1U);
}

TEST(NetworkMachineConnector, CancelledCheckEndsAtOnceAsCancelledADroppedOneSilentlyBothCloseTheirConnection)
{
    for (const bool dropHandle : {false, true}) {
        SCOPED_TRACE(dropHandle ? "handle destroyed" : "handle cancelled");
        CallbackLog log;
        testing::UnresponsiveListener machine;
        IoThread network;
        NetworkMachineConnector connector(neverTimesOut);

        auto handle
            = SpawnedOperation::spawn(network.context(), connector.check(machineAt(machine.endpoint())), log.onEnd());
        std::this_thread::sleep_for(10ms); // let the connection attempt start
        if (dropHandle) {
            handle.reset();
        } else {
            handle->cancel();
        }

        // Nothing pending any more: connection closed, timer withdrawn, well before the time-out.
        EXPECT_TRUE(network.drains());
        // A dropped check calls back no more; a cancelled one ends as cancelled.
        ASSERT_EQ(log.ends().size(), dropHandle ? 0U : 1U);
        if (!dropHandle) {
            // A cancellation by the user must be distinguishable from a time-out or a transport
            // error.
            EXPECT_TRUE(testing::endedByCancellation(log.ends().front()));
        }
    }
}

TEST(NetworkMachineConnector, ConnectionReadyJustAsTheTimerFiresGivesExactlyOneOutcome)
{
    AcceptingListener machine;
    asio::io_context context;
    // A timer that is due at once competes with a loopback connection that is also ready almost at
    // once.
    const NetworkMachineConnector connector(0ms);
    // Created in full before any check starts, so that no log moves in memory while a callback
    // reports to it.
    std::vector<CallbackLog> logs(20);
    std::vector<std::unique_ptr<SpawnedOperation>> handles;
    handles.reserve(logs.size());
    for (auto& log : logs) {
        handles.push_back(
            SpawnedOperation::spawn(context, connector.check(machineAt(machine.endpoint())), log.onEnd()));
    }
    {
        // The connection's strand and the timer run on different threads and really race.
        std::vector<std::jthread> threads;
        // The threads join at the end of the block, and run() returns when no work is left, so the
        // logs are complete and no longer written to when they are read.
        threads.reserve(4);
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&context] { context.run(); });
        }
    }
    for (const auto& log : logs) {
        ASSERT_EQ(log.ends().size(), 1U);
        const auto error = log.ends().front();
        // Either winner of the race is right; two callbacks, none, or a different error is not.
        EXPECT_TRUE(error == nullptr || isTimedOut(error));
    }
}

TEST(NetworkMachineConnector, TwoChecksOfOneMachineEndIndependently)
{
    AcceptingListener machine;
    asio::io_context context;
    const NetworkMachineConnector connector(neverTimesOut);
    CallbackLog first;
    CallbackLog second;

    auto firstHandle = SpawnedOperation::spawn(context, connector.check(machineAt(machine.endpoint())), first.onEnd());
    const auto secondHandle
        = SpawnedOperation::spawn(context, connector.check(machineAt(machine.endpoint())), second.onEnd());
    // Nothing has run yet, as the context is not running, so both checks are still unfinished when
    // the first is cancelled.
    firstHandle->cancel();
    // Runs both checks on the test thread and returns once neither has work left; a timer not
    // withdrawn would hold it for 10 s.
    context.run();

    ASSERT_EQ(first.ends().size(), 1U);
    EXPECT_TRUE(testing::endedByCancellation(first.ends().front()));
    ASSERT_EQ(second.ends().size(), 1U);
    EXPECT_EQ(second.ends().front(), nullptr);
}

} // namespace
} // namespace quorvel
