// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "link/CncConnection.h"
#include "base/Caught.h"
#include "base/QuorvelError.h"
#include "link/NetworkThread.h"
#include "protocol/CncPacketError.h"
#include "support/FakeMachine.h"
#include "support/QtPrinters.h"
#include "values/UploadError.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;

const CncPacket first{CncPacketType::fileView, {}};
const CncPacket second{CncPacketType::fileData, QByteArray::fromHex("00000002")};
const CncPacket third{CncPacketType::fileEnd, {}};

// The error a finished future holds, or nullptr when it holds a value.
template <typename T> std::exception_ptr errorOf(std::future<T>& future)
{
    // The wait is bounded so that an operation with a much longer time-out of its own, such as 10
    // s, is reported as not having ended promptly.
    EXPECT_EQ(future.wait_for(2s), std::future_status::ready);
    try {
        // get() rethrows what the coroutine threw and leaves the future without a state, so each
        // future can be asked just once.
        future.get();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

const UploadError closedByMachine = UploadError::invalidResponse(QStringLiteral("The machine closed the connection."));

// Runs coroutines on the network thread while the test thread blocks on their futures. The
// connection is made with the plain context, not with `strand`, so the callers here sit on an
// executor of their own. Tests normally begin with connect(), which joins `connection` to
// `machine`; those about failing or adopted connections build theirs by hand.
class CncConnectionTest : public ::testing::Test {
protected:
    template <typename T> std::future<T> spawn(asio::awaitable<T> operation)
    {
        // The future hands the coroutine's result or exception over to the test thread.
        return asio::co_spawn(strand, std::move(operation), asio::use_future);
    }

    // Spawned so that cancel() reaches it the way a task's cancellation does.
    template <typename T> std::future<T> spawnCancellable(asio::awaitable<T> operation)
    {
        // A cancellation signal has a single slot, so one cancellable operation at a time can be
        // in flight.
        return asio::co_spawn(
            strand, std::move(operation), asio::bind_cancellation_slot(signal.slot(), asio::use_future));
    }

    void cancel()
    {
        // Signals are not thread-safe: emitting on the strand keeps this from racing with the
        // coroutine that runs there. `all` includes terminal cancellation, the type a spawned
        // coroutine reacts to by default.
        asio::post(strand, [this] { signal.emit(asio::cancellation_type::all); });
    }

    // ASSERT needs a void function and, when it fails, leaves only this helper, not the test that
    // called it.
    void connect()
    {
        connection = CncConnection::make(network.context(), machine.machine());
        // The connect has to be under way before the test thread turns to accepting it; its future
        // is collected afterwards.
        auto connected = spawn(connection->connect(1s));
        ASSERT_TRUE(machine.accept());
        ASSERT_EQ(errorOf(connected), nullptr);
    }

    CncPacket next(CncConnection::Duration timeout = 1s)
    {
        auto packet = spawn(connection->nextPacket(timeout));
        // An error of the wait is thrown out of get() and fails the calling test; tests that
        // expect an error use nextFails() instead.
        EXPECT_EQ(packet.wait_for(2s), std::future_status::ready);
        return packet.get();
    }

    // Sends `chunk` to a machine that reads none of it until the buffers between the two are full
    // (loopback takes a few MiB) and a send waits: that send, cancellable, and in `taken` the
    // number of sends that completed before it. No future when the socket took every frame.
    std::future<void> sendUntilOneWaits(const CncPacket& chunk, std::size_t& taken)
    {
        // With payloads of 8197 bytes, 20000 frames come to about 164 MB, far beyond what the
        // buffers hold, so the limit merely keeps the loop finite.
        for (taken = 0; taken < 20000; ++taken) {
            auto sending = spawnCancellable(connection->send(chunk, 10s));
            // A send not done after 100 ms counts as waiting. It is not included in `taken`, so
            // the frames handed to the connection number taken + 1.
            if (sending.wait_for(100ms) != std::future_status::ready) {
                return sending;
            }
            EXPECT_EQ(errorOf(sending), nullptr);
        }
        // A default-constructed future, for which valid() is false.
        return {};
    }

    // Gives nullptr when a packet arrives instead of an error.
    std::exception_ptr nextFails(CncConnection::Duration timeout = 1s)
    {
        auto packet = spawn(connection->nextPacket(timeout));
        return errorOf(packet);
    }

    // Members are destroyed in reverse order, so the connection, the machine and the strand go
    // before the network whose context they may still use.
    NetworkThread network;
    asio::strand<asio::io_context::executor_type> strand = asio::make_strand(network.context());
    asio::cancellation_signal signal;
    FakeMachine machine;
    std::shared_ptr<CncConnection> connection;
};

TEST_F(CncConnectionTest, PacketsSentBeforeTheMachineHangsUpComeBeforeTheClosedConnectionError)
{
    connect();
    // Both frames and the hang-up can reach the reader together, so the error must not overtake
    // packets that are still queued.
    machine.sendRaw(first.encoded() + second.encoded());
    machine.closeConnection();

    EXPECT_EQ(next(), first);
    EXPECT_EQ(next(), second);
    EXPECT_EQ(caught<UploadError>(nextFails()), closedByMachine);
    // The first failure stays: close() does not turn it into a cancellation.
    connection->close();
    EXPECT_EQ(caught<UploadError>(nextFails()), closedByMachine);
}

TEST_F(CncConnectionTest, OneReadWithTwoPacketsServesThePendingWaitAndQueuesTheOther)
{
    connect();
    auto pending = spawn(connection->nextPacket(2s));
    // Gives the wait time to register; otherwise the first packet could be queued before anyone
    // waits, and the hand-over to a pending wait would go untested.
    std::this_thread::sleep_for(20ms);
    // The four bytes between the frames belong to no packet: the reader has to skip them and find
    // the next frame in the same read.
    machine.sendRaw(first.encoded() + QByteArray("junk") + second.encoded());
    machine.send(third);

    ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(pending.get(), first);
    // Queued packets come without waiting, in arrival order.
    std::this_thread::sleep_for(20ms);
    // With a time-out of zero the wait can succeed only if the packet is already there.
    EXPECT_EQ(next(0s), second);
    EXPECT_EQ(next(0s), third);
}

// More than the reader queues at a time: it pauses and resumes without losing or reordering any.
TEST_F(CncConnectionTest, AFloodOfPacketsSentAtOnceIsReturnedWholeAndInOrder)
{
    connect();
    QByteArray flood;
    for (int number = 0; number < 1000; ++number) {
        // The running number as payload tells a lost, doubled or swapped packet from its
        // neighbours.
        flood += CncPacket{CncPacketType::fileData, QByteArray::number(number)}.encoded();
    }
    machine.sendRaw(flood);

    for (int number = 0; number < 1000; ++number) {
        // Stops at the first mismatch, since one lost packet would shift those after it. The extra
        // parentheses keep the macro from splitting the braces at their comma.
        ASSERT_EQ(next(), (CncPacket{CncPacketType::fileData, QByteArray::number(number)}));
    }
    // The reader reads again once the queue has room.
    machine.send(third);
    EXPECT_EQ(next(), third);
}

TEST_F(CncConnectionTest, TimeOutLatchesNothingAndALatePacketWaitsForTheNextCall)
{
    connect();
    // A long wait served first: the short one after it still ends on its own deadline.
    machine.send(third);
    EXPECT_EQ(next(10s), third);
    // Unlike a time-out in send(), this one leaves the connection usable, as the packet that
    // follows shows.
    EXPECT_EQ(caught<UploadError>(nextFails(40ms)), UploadError::timedOut());
    machine.send(first);
    EXPECT_EQ(next(), first);
}

TEST_F(CncConnectionTest, FailFromAnotherThreadEndsThePendingWaitAtOnceAndIsLatched)
{
    connect();
    auto pending = spawn(connection->nextPacket(10s));
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    // Joining makes sure that fail() has returned before the checks go on, while the call itself
    // comes from neither the test thread nor the network thread.
    std::thread([this] { connection->fail(std::make_exception_ptr(UploadError::cancelled())); }).join();

    EXPECT_EQ(caught<UploadError>(errorOf(pending)), UploadError::cancelled());
    // The wait had 10 s to go, so ending within one second can only be the work of fail().
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // A later failure does not replace the first.
    connection->fail(std::make_exception_ptr(UploadError::timedOut()));
    EXPECT_EQ(caught<UploadError>(nextFails()), UploadError::cancelled());
}

TEST_F(CncConnectionTest, CancellingTheWaitingTaskEndsTheWaitAndLeavesLaterPacketsQueued)
{
    connect();
    auto pending = spawnCancellable(connection->nextPacket(10s));
    std::this_thread::sleep_for(20ms);
    cancel();
    // Cancelling the task ends just this wait, with a CancellationError. Nothing is latched,
    // whereas fail() would have made later waits fail too.
    EXPECT_TRUE(caught<CancellationError>(errorOf(pending)));

    machine.send(first);
    // The abandoned wait must be gone by now: had it stayed registered, it would have swallowed
    // this packet.
    EXPECT_EQ(next(), first);
}

TEST_F(CncConnectionTest, WaitBegunByAnAlreadyCancelledTaskEndsAtOnceWithoutTakingAPacket)
{
    connect();
    // The connection is a parameter, not a capture: parameters are kept in the coroutine's frame,
    // while captures would live in the lambda object.
    auto waitsAfterCancellation = [](std::shared_ptr<CncConnection> connection) -> asio::awaitable<void> {
        // Without this, the co_await after the cancellation would throw by itself and nextPacket()
        // would never be reached.
        co_await asio::this_coro::throw_if_cancelled(false);
        const asio::any_io_executor executor = co_await asio::this_coro::executor;
        asio::steady_timer timer(executor, 10s);
        std::error_code ignored;
        // The cancellation aborts this timer, whose error lands in `ignored`. The coroutine then
        // enters nextPacket() already cancelled, with no further signal to come, so the wait has
        // to look at the state it finds.
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        co_await connection->nextPacket(10s);
    };
    auto pending = spawnCancellable(waitsAfterCancellation(connection));
    std::this_thread::sleep_for(20ms);
    cancel();
    // errorOf() waits 2 s, so a wait that ran on for its 10 s would fail here.
    EXPECT_TRUE(caught<CancellationError>(errorOf(pending)));

    machine.send(first);
    EXPECT_EQ(next(), first);
}

TEST_F(CncConnectionTest, CancellingTheTaskEndsAConnectAtOnceAndClosesTheConnection)
{
    FakeMachine unresponsive(0);
    // With the backlog full and nobody accepting, the handshake stays open, neither established
    // nor refused.
    unresponsive.fillBacklog();
    connection = CncConnection::make(network.context(), unresponsive.machine());
    auto pending = spawnCancellable(connection->connect(10s));
    // Guards the premise: a connect that had already ended would leave nothing to cancel.
    ASSERT_EQ(pending.wait_for(20ms), std::future_status::timeout);
    const auto start = std::chrono::steady_clock::now();
    cancel();

    EXPECT_TRUE(caught<CancellationError>(errorOf(pending)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // Cancelling a connect is final, unlike cancelling a wait for a packet: the connection keeps
    // the error for later calls.
    EXPECT_EQ(caught<UploadError>(nextFails()), UploadError::cancelled());
    auto afterwards = spawn(connection->send(first, 1s));
    EXPECT_NE(errorOf(afterwards), nullptr) << "the connection is still open";
}

// A user's cancel must not end the stream inside a frame: the machine still gets every frame
// whole, and the goodbye sent after the cancel behind them.
TEST_F(CncConnectionTest, CancellingTheTaskEndsASendsWaitAtOnceButItsFrameStillGoesOutWholeAndALaterOneBehindIt)
{
    connect();
    // The largest payload that send() accepts, so that the buffers fill in few rounds and a frame
    // is likely to be cut where they end.
    const CncPacket chunk{CncPacketType::fileData, QByteArray(8197, 'z')};
    std::size_t taken = 0;
    auto pending = sendUntilOneWaits(chunk, taken);
    ASSERT_TRUE(pending.valid()) << "the socket took every frame";
    const auto start = std::chrono::steady_clock::now();
    cancel();

    EXPECT_TRUE(caught<CancellationError>(errorOf(pending)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // Nothing latched: a wait for a packet ends on its own time-out.
    EXPECT_EQ(caught<UploadError>(nextFails(100ms)), UploadError::timedOut());
    // Spawned while the buffers are still full, so it has to line up behind the rest of the
    // cancelled frame.
    auto goodbye = spawn(connection->send(third, 10s));
    // Runs up to and including `taken`: if 300 sends completed, 301 frames must arrive, the last
    // being the one whose wait was cancelled.
    for (std::size_t index = 0; index <= taken; ++index) {
        ASSERT_EQ(machine.readPacket(), chunk) << "frame " << index;
    }
    EXPECT_EQ(machine.readPacket(), third);
    // Asked only after the reads, because the goodbye cannot go out before the machine has made
    // room.
    EXPECT_EQ(errorOf(goodbye), nullptr);
}

// The user's cancel reaches the connection through fail(), from another thread, whenever it comes:
// a connect waiting for a machine that never accepts ends at once, and one begun after it too.
TEST_F(CncConnectionTest, FailEndsAPendingConnectAtOnceAndALaterOneBeforeItStarts)
{
    for (const bool whileConnecting : {true, false}) {
        SCOPED_TRACE(whileConnecting ? "while connecting" : "before connecting");
        FakeMachine unresponsive(0);
        unresponsive.fillBacklog();
        connection = CncConnection::make(network.context(), unresponsive.machine());
        const auto failFromAnotherThread = [this] {
            std::thread([this] { connection->fail(std::make_exception_ptr(UploadError::cancelled())); }).join();
        };
        std::future<void> pending;
        if (whileConnecting) {
            pending = spawn(connection->connect(10s));
            ASSERT_EQ(pending.wait_for(20ms), std::future_status::timeout);
        }
        const auto start = std::chrono::steady_clock::now();
        failFromAnotherThread();
        // In the second round the connection has failed before connect() is called, so the connect
        // must report the latched error and not try the unresponsive machine.
        if (!whileConnecting) {
            pending = spawn(connection->connect(10s));
        }

        EXPECT_EQ(caught<UploadError>(errorOf(pending)), UploadError::cancelled());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(caught<UploadError>(nextFails()), UploadError::cancelled());
        connection->close();
    }
}

TEST_F(CncConnectionTest, SendWritesWholeFramesAndRefusesOversizedPacketsWithoutSending)
{
    connect();
    auto oversized = spawn(connection->send(CncPacket{CncPacketType::fileData, QByteArray(8198, 'x')}));
    // The reported size is the payload plus three bytes: 8198 + 3 = 8201. One byte less, 8197, is
    // sent below.
    EXPECT_EQ(caught<CncPacketError>(errorOf(oversized)), CncPacketError::oversized(8201));

    const CncPacket chunk{CncPacketType::fileData, QByteArray(8197, 'y')};
    auto sent = spawn(connection->send(chunk));
    EXPECT_EQ(errorOf(sent), nullptr);
    // This is the first packet the machine reads, so the refused one left no bytes on the wire and
    // did not fail the connection.
    EXPECT_EQ(machine.readPacket(), chunk);
}

TEST_F(CncConnectionTest, SendToAMachineThatStopsReadingTimesOutAndClosesTheConnection)
{
    connect();
    const CncPacket chunk{CncPacketType::fileData, QByteArray(8197, 'z')};
    std::exception_ptr failure;
    // Loopback buffers take a few MiB before a write blocks; the machine reads none of it.
    for (int attempt = 0; attempt < 20000 && !failure; ++attempt) {
        // 900 ms lies below the 2 s that errorOf() waits, so the send's own time-out is what gets
        // seen.
        auto sent = spawn(connection->send(chunk, 900ms));
        failure = errorOf(sent);
    }
    EXPECT_EQ(caught<UploadError>(failure), UploadError::timedOut());
    // A send that timed out is final: later waits report the same error and later sends fail.
    EXPECT_EQ(caught<UploadError>(nextFails()), UploadError::timedOut());
    auto afterwards = spawn(connection->send(first, 900ms));
    EXPECT_NE(errorOf(afterwards), nullptr);
}

TEST_F(CncConnectionTest, RefusedConnectionFailsConnectWithTheTransportErrorAndLatchesIt)
{
    Machine target;
    {
        // Destroyed at the end of the block, so nothing listens any more on the address copied
        // from it.
        const FakeMachine gone;
        target = gone.machine();
    }

    connection = CncConnection::make(network.context(), target);
    auto connected = spawn(connection->connect(1s));
    const auto error = caught<std::system_error>(errorOf(connected));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), asio::error::connection_refused);
    EXPECT_EQ(caught<std::system_error>(nextFails())->code(), error->code());
}

TEST_F(CncConnectionTest, DroppingTheLastReferenceClosesTheSocketAfterWhatWasWritten)
{
    connect();
    auto sent = spawn(connection->send(second));
    // The frame must be written before the reference goes, as the test is about data already
    // handed to the socket.
    ASSERT_EQ(errorOf(sent), nullptr);
    // There is no close() here: nothing else may own the connection, or the socket would stay open
    // and the machine would not see the end.
    connection.reset();

    bool closed = false;
    EXPECT_EQ(machine.readUntilClosed(closed), std::vector<CncPacket>{second});
    EXPECT_TRUE(closed);
}

// The machine's side of a connection: a socket that a listener accepted.
TEST_F(CncConnectionTest, AnAdoptedSocketCarriesPacketsBothWaysAndSeesThePeerHangUp)
{
    asio::ip::tcp::acceptor listener(network.context(), {asio::ip::address_v4::loopback(), 0});
    // Started before the connect, on a port that the system picked because port 0 was asked for.
    auto accepted = listener.async_accept(asio::use_future);
    const quint16 port = listener.local_endpoint().port();
    connection = CncConnection::make(
        network.context(), {QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("127.0.0.1"), port, {}});
    auto connected = spawn(connection->connect(1s));
    // Checked first, because accepted.get() would block for as long as no connection came.
    ASSERT_EQ(accepted.wait_for(2s), std::future_status::ready);
    const auto machineSide = CncConnection::adopt(strand, accepted.get());
    ASSERT_EQ(errorOf(connected), nullptr);

    auto request = spawn(machineSide->send(first, 1s));
    EXPECT_EQ(errorOf(request), nullptr);
    EXPECT_EQ(next(), first);
    auto answer = spawn(connection->send(second, 1s));
    EXPECT_EQ(errorOf(answer), nullptr);
    auto received = spawn(machineSide->nextPacket(1s));
    EXPECT_EQ(received.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(received.get(), second);

    connection->close();
    auto after = spawn(machineSide->nextPacket(1s));
    // The end of the stream gives the same error on either side, even though here it is the client
    // that hung up.
    EXPECT_EQ(caught<UploadError>(errorOf(after)), closedByMachine);
}

TEST(CncConnectionMake, PortZeroIsRefused)
{
    // No thread runs this context, so the refusal has to come from make() itself and not from a
    // later operation.
    asio::io_context context;
    Machine machine{QStringLiteral("M"), std::nullopt, QStringLiteral("127.0.0.1"), 0, {}};
    try {
        (void)CncConnection::make(context, machine);
        FAIL() << "made a connection to port 0";
    } catch (const UploadError& error) {
        EXPECT_EQ(error, UploadError::rejected(QStringLiteral("0 is not a usable TCP port.")));
    }
}

TEST(CncConnectionConnect, HandshakeThatNeverCompletesTimesOut)
{
    NetworkThread network;
    FakeMachine silent(0);
    silent.fillBacklog();
    auto connection = CncConnection::make(network.context(), silent.machine());
    const auto start = std::chrono::steady_clock::now();
    auto connected = asio::co_spawn(network.context(), connection->connect(500ms), asio::use_future);
    EXPECT_EQ(caught<UploadError>(errorOf(connected)), UploadError::timedOut());
    // Together with the 2 s limit in errorOf() this brackets the time-out: not before 500 ms, and
    // not long after.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    connection->close();
}

} // namespace
} // namespace quorvel
