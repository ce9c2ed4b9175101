// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "batch/FolderWatchLoop.h"
#include "support/QtPrinters.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using TimePoint = FolderWatchTime;
using Milliseconds = std::chrono::milliseconds;

const QString folderPath = QStringLiteral("/home/maker/cam-out");
const FolderWatchTimings timings{.settleTime = 2s, .rescanInterval = 5s};

FolderEntry entry(const char* name, qint64 size)
{
    return FolderEntry{QString::fromUtf8(name), size, 1, qHash(QString::fromUtf8(name))};
}

// A loop over a folder the test lays out listing by listing, on a clock of the test's own: each
// sleep moves it on to the time the loop waits for, so no test waits in earnest.
class FolderWatchLoopTest : public ::testing::Test {
protected:
    // The folder as the listing with this number (from 1) finds it; nothing when it cannot be read.
    std::function<FolderListingResult(int listing)> folderAt;
    // The loop is cancelled during the listing with this number.
    int stopAtListing = 0;
    bool sleepsForReal = false;

    TimePoint start = TimePoint{} + 1h;
    TimePoint now = start;
    std::vector<Milliseconds> listedAt;
    QStringList told;
    std::exception_ptr end;
    bool ended = false;

    FolderWatchClock clock()
    {
        return FolderWatchClock{[this] { return now; },
            [this](TimePoint due) -> asio::awaitable<void> {
                const auto executor = co_await asio::this_coro::executor;
                if (sleepsForReal) {
                    asio::steady_timer never(executor, 1h);
                    co_await never.async_wait(asio::use_awaitable);
                }
                now = std::max(now, due);
                co_await asio::post(executor, asio::use_awaitable);
            }};
    }

    FolderWatchLoop& makeLoop()
    {
        FolderListing listing{[this]() -> FolderListingResult {
            listedAt.push_back(std::chrono::duration_cast<Milliseconds>(now - start));
            const int number = static_cast<int>(listedAt.size());
            if (number == stopAtListing) {
                stop.emit(asio::cancellation_type::terminal);
            }
            return folderAt(number);
        }};
        FolderWatchEvents events{[this] { told << QStringLiteral("watching"); },
            [this](const QString& path) { told << path; },
            [this](bool readable) { told << (readable ? QStringLiteral("readable") : QStringLiteral("unreadable")); }};
        loop.emplace(context.get_executor(), folderPath, timings, listing, events, clock());
        asio::co_spawn(
            context, loop->run(), asio::bind_cancellation_slot(stop.slot(), [this](std::exception_ptr error) {
                end = error;
                ended = true;
            }));
        return *loop;
    }

    void expectEndedByTheCancel()
    {
        ASSERT_TRUE(ended) << "not frozen";
        try {
            std::rethrow_exception(end);
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), asio::error::operation_aborted);
        } catch (...) {
            ADD_FAILURE() << "another end";
        }
    }

    asio::io_context context;
    asio::cancellation_signal stop;
    std::optional<FolderWatchLoop> loop;
};

TEST_F(FolderWatchLoopTest, HandsOnANewFileOnceItSettledAndListsWhenItIsDue)
{
    folderAt = [](int listing) {
        QList<FolderEntry> entries{entry("there-before.nc", 10), entry("notes.txt", 5)};
        if (listing >= 2) {
            entries << entry("new.nc", 20);
        }
        return entries;
    };
    stopAtListing = 5;
    makeLoop();
    context.run_for(10s);

    // Every rescan interval, and when the new file is due to have settled.
    EXPECT_EQ(listedAt, (std::vector<Milliseconds>{0ms, 5000ms, 7000ms, 12000ms, 17000ms}));
    EXPECT_EQ(told, (QStringList{"watching", folderPath + "/new.nc"})) << "each file once, none of the start";
    expectEndedByTheCancel();
}

TEST_F(FolderWatchLoopTest, AFolderThatCannotBeReadIsWatchedFromTheFirstListingThatWorks)
{
    folderAt = [](int listing) -> FolderListingResult {
        switch (listing) {
        case 1:
        case 4:
            return std::nullopt;
        case 2:
            return QList<FolderEntry>{entry("there-before.nc", 10)};
        default:
            return QList<FolderEntry>{entry("there-before.nc", 10), entry("new.nc", 20)};
        }
    };
    stopAtListing = 7;
    makeLoop();
    context.run_for(10s);

    EXPECT_EQ(
        told, (QStringList{"unreadable", "readable", "watching", "unreadable", "readable", folderPath + "/new.nc"}));
    // While it cannot be read, every rescan interval: the file due at 12 s waits for the folder.
    EXPECT_EQ(listedAt, (std::vector<Milliseconds>{0ms, 5000ms, 10000ms, 12000ms, 17000ms, 22000ms, 27000ms}));
    expectEndedByTheCancel();
}

TEST_F(FolderWatchLoopTest, ListsAtOnceWhenAskedAndTakesRequestsBeforeTheListingAsOne)
{
    folderAt = [](int) { return QList<FolderEntry>{}; };
    sleepsForReal = true;
    FolderWatchLoop& watch = makeLoop();
    context.poll();
    ASSERT_EQ(listedAt.size(), 1U);

    watch.listNow();
    watch.listNow();
    context.poll();
    EXPECT_EQ(listedAt.size(), 2U);
    watch.listNow();
    context.poll();
    EXPECT_EQ(listedAt.size(), 3U);

    // While it waits.
    stop.emit(asio::cancellation_type::terminal);
    context.poll();
    expectEndedByTheCancel();
    EXPECT_EQ(listedAt.size(), 3U);
}

} // namespace
} // namespace quorvel
