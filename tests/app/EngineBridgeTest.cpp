/*
 * Runs small coroutines through an EngineBridge and checks what reaches the UI thread: reports in
 * order, the end after a cancel, and nothing once the handle is dropped. The coroutine reportThen
 * plays the engine's work, Received collects what is delivered, and start joins the two. The
 * atomic flag `done` says that the work itself has ended, whether or not its end was delivered, so
 * a test can tell silence from work still running.
 */
#include "app/EngineBridge.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

bool onUIThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Reports 1 to count, then waits until it is cancelled when told to; `done` once it has ended.
asio::awaitable<void> reportThen(std::function<void(int)> report, int count, bool wait, std::atomic<bool>& done)
{
    for (int value = 1; value <= count; ++value) {
        report(value);
    }
    if (wait) {
        // Set to the latest possible time, so only a cancel ends the wait; it comes out of
        // co_await as an exception.
        asio::steady_timer neverFires(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        try {
            co_await neverFires.async_wait(asio::use_awaitable);
        } catch (...) {
            // Set on this way out too, then rethrown so that the bridge can pass the error on as
            // the end.
            done = true;
            throw;
        }
    }
    done = true;
}

// Its callbacks hold `this`, so it must stay in place as long as a report can still arrive. An
// empty `end` means not ended yet, while an `end` holding a null pointer means ended without
// error.
struct Received {
    QList<int> values;
    std::optional<std::exception_ptr> end;
    bool allOnUIThread = true;

    std::function<void(int)> onValue()
    {
        return [this](int value) {
            allOnUIThread = allOnUIThread && onUIThread();
            values.append(value);
        };
    }
    std::function<void(std::exception_ptr)> onEnd()
    {
        return [this](const std::exception_ptr& error) {
            allOnUIThread = allOnUIThread && onUIThread();
            end = error;
        };
    }
};

TaskHandlePtr start(EngineBridge& bridge, Received& received, int count, bool wait, std::atomic<bool>& done)
{
    return bridge.run(
        [&](const EngineBridge::Relay& relay) { return reportThen(relay(received.onValue()), count, wait, done); },
        received.onEnd());
}

TEST(EngineBridge, ReportsAndTheEndArriveInOrderOnTheUIThread)
{
    const auto bridge = EngineBridge::make();
    Received received;
    std::atomic<bool> done = false;
    const TaskHandlePtr handle = start(*bridge, received, 3, false, done);

    // qWaitFor runs the event loop, which the deliveries need; a plain sleep here would wait in
    // vain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.end.has_value(); }, 5000));
    EXPECT_EQ(received.values, (QList<int>{1, 2, 3}));
    EXPECT_EQ(*received.end, nullptr);
    EXPECT_TRUE(received.allOnUIThread);
}

TEST(EngineBridge, CancelEndsTheWorkAtItsWaitAndItsEndIsStillDelivered)
{
    const auto bridge = EngineBridge::make();
    Received received;
    std::atomic<bool> done = false;
    const TaskHandlePtr handle = start(*bridge, received, 1, true, done);
    // The first value proves that the coroutine is running, so the cancel meets started work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.values.isEmpty(); }, 5000));

    handle->cancel();

    ASSERT_TRUE(QTest::qWaitFor([&] { return received.end.has_value(); }, 5000));
    ASSERT_NE(*received.end, nullptr);
    try {
        std::rethrow_exception(*received.end);
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
    EXPECT_TRUE(received.allOnUIThread);
}

TEST(EngineBridge, DetachingDropsEveryReportNotYetDeliveredThoseAlreadyQueuedIncluded)
{
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "work still waiting" : "work ended on its own");
        const auto bridge = EngineBridge::make();
        Received received;
        std::atomic<bool> done = false;
        TaskHandlePtr handle = start(*bridge, received, 3, wait, done);
        if (!wait) {
            // Every report and the end are queued to the UI thread before it looks.
            while (!done) {
                // Sleeps without running the event loop, so the reports stay queued. Waiting with
                // qWaitFor would deliver them before the handle is dropped.
                QThread::msleep(1);
            }
        }

        handle.reset();

        ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
        // Gives a report that wrongly survived the time to arrive; otherwise the checks below
        // could pass too early.
        QTest::qWait(20);
        EXPECT_TRUE(received.values.isEmpty());
        EXPECT_FALSE(received.end.has_value());
    }
}

TEST(EngineBridge, GoingAwayLetsACancelledOperationEndFirst)
{
    // Declared outside the block to outlive the bridge. The flag is read right after the block
    // without another wait, so the bridge's destructor must have waited for the work.
    Received received;
    std::atomic<bool> done = false;
    {
        const auto bridge = EngineBridge::make();
        TaskHandlePtr handle = start(*bridge, received, 0, true, done);
        handle.reset();
    }
    EXPECT_TRUE(done);
}

} // namespace
} // namespace quorvel
