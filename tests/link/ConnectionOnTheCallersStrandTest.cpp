#include "base/Caught.h"
#include "link/CncConnection.h"
#include "link/NetworkThread.h"
#include "support/FakeMachine.h"
#include "support/QtPrinters.h"
#include "values/UploadError.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <future>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;

const CncPacket first{CncPacketType::fileView, {}};
const CncPacket second{CncPacketType::fileMD5, QByteArrayLiteral("0123456789abcdef0123456789abcdef")};
const CncPacket third{CncPacketType::fileEnd, {}};

// The largest frame there is, told apart by its first four bytes.
CncPacket chunk(int number)
{
    QByteArray payload(CncPacket::maximumPayloadSize, 'c');
    for (int index = 0; index < 4; ++index) {
        payload[index] = static_cast<char>(number >> (24 - 8 * index));
    }
    return CncPacket{CncPacketType::fileData, payload};
}

// A future that does not finish in time fails the test, rather than blocking it.
template <typename T> bool finishes(std::future<T>& future)
{
    const bool ready = future.wait_for(3s) == std::future_status::ready;
    EXPECT_TRUE(ready) << "the operation did not end";
    return ready;
}

// The error a finished future holds, or nullptr when it holds a value.
template <typename T> std::exception_ptr errorOf(std::future<T>& future)
{
    if (!finishes(future)) {
        return std::make_exception_ptr(std::logic_error("unfinished"));
    }
    try {
        future.get();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <typename T> std::optional<T> valueOf(std::future<T>& future)
{
    if (!finishes(future)) {
        return std::nullopt;
    }
    return future.get();
}

// The uploader's arrangement: its coroutine runs on the strand the connection was made with, so
// sends the socket takes at once and packets already queued complete without leaving it.
class ConnectionOnTheCallersStrandTest : public ::testing::Test {
protected:
    template <typename T> std::future<T> spawn(asio::awaitable<T> operation)
    {
        return asio::co_spawn(strand, std::move(operation), asio::use_future);
    }

    void connect()
    {
        connection = CncConnection::make(strand, machine.machine());
        auto connected = spawn(connection->connect(1s));
        ASSERT_TRUE(machine.accept());
        ASSERT_EQ(errorOf(connected), nullptr);
    }

    NetworkThread network;
    CncConnection::Strand strand = asio::make_strand(network.context());
    FakeMachine machine;
    std::shared_ptr<CncConnection> connection;
};

TEST_F(ConnectionOnTheCallersStrandTest, FramesQueuedBehindOneTheSocketCouldNotTakeArriveWholeAndInOrder)
{
    connect();
    // The machine reads nothing until the buffers between the two are full and a send waits.
    std::vector<CncPacket> sent;
    std::future<void> waiting;
    while (sent.size() < 20000) {
        sent.push_back(chunk(static_cast<int>(sent.size())));
        auto sending = spawn(connection->send(sent.back()));
        if (sending.wait_for(100ms) != std::future_status::ready) {
            waiting = std::move(sending);
            break;
        }
        ASSERT_EQ(errorOf(sending), nullptr);
    }
    ASSERT_TRUE(waiting.valid()) << "the socket took every frame";
    // A sender on another executor goes behind the rest of the frame the socket took part of.
    auto behind = asio::co_spawn(network.context(), connection->send(third), asio::use_future);

    for (const CncPacket& expected : sent) {
        ASSERT_EQ(machine.readPacket(), expected);
    }
    EXPECT_EQ(machine.readPacket(), third);
    EXPECT_EQ(errorOf(waiting), nullptr);
    EXPECT_EQ(errorOf(behind), nullptr);
}

TEST_F(ConnectionOnTheCallersStrandTest, EveryWaitEndsAtItsOwnTimeOutWhateverTheWaitsBeforeIt)
{
    connect();
    // A long wait answered at once leaves the timer far ahead: a short wait still ends in time.
    auto longWait = spawn(connection->nextPacket(10s));
    machine.send(first);
    EXPECT_EQ(valueOf(longWait), first);
    const auto start = std::chrono::steady_clock::now();
    auto shortWait = spawn(connection->nextPacket(40ms));
    EXPECT_EQ(caught<UploadError>(errorOf(shortWait)), UploadError::timedOut());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // A short wait answered at once leaves the timer due before a longer wait ends: that wait
    // goes on to its own end.
    auto answered = spawn(connection->nextPacket(50ms));
    machine.send(second);
    EXPECT_EQ(valueOf(answered), second);
    const auto longer = std::chrono::steady_clock::now();
    auto unanswered = spawn(connection->nextPacket(300ms));
    EXPECT_EQ(caught<UploadError>(errorOf(unanswered)), UploadError::timedOut());
    EXPECT_GE(std::chrono::steady_clock::now() - longer, 300ms);
}

} // namespace
} // namespace quorvel
