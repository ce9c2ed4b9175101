// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "batch/FolderWatchLoop.h"
#include "support/QtPrinters.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHash>

#include <chrono>
#include <system_error>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using TimePoint = FolderWatchTime;
using Milliseconds = std::chrono::milliseconds;

// Drives FolderWatchLoop over folders that exist only in memory and on clocks that the tests move,
// then compares when it listed the folder and what it told. The loop calls the listing functions,
// waits through the clock and reports through the events, which append to "told". The first
// fixture has no notices, and each of its sleeps jumps straight to the due time. The second adds
// FakeNotices, and its time stands still until at() moves it. The loop has no end of its own in
// these tests, so each run is ended through the cancellation signal.
const QString folderPath = QStringLiteral("/home/maker/cam-out");
// The two differ so that the listing times show what caused them: a file first seen at 5 s is due
// at 7 s, before the rescan at 10 s.
const FolderWatchTimings timings{.settleTime = 2s, .rescanInterval = 5s};

FolderEntry entry(const char* name, qint64 size)
{
    // The same name and size give an equal entry in every listing, so a file listed again counts
    // as unchanged.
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
    // When set, a sleep waits on a real timer of an hour and the test clock stands still, so the
    // loop stays asleep until it is asked to list or is cancelled.
    bool sleepsForReal = false;

    TimePoint start = TimePoint{} + 1h;
    TimePoint now = start;
    std::vector<Milliseconds> listedAt;
    QStringList told;
    std::exception_ptr end;
    // Kept apart from "end", since a null exception pointer alone could not tell a loop still
    // running from one that returned normally.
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
                // A due time already past must not turn the clock back.
                now = std::max(now, due);
                // Hands control back to the io_context between sleeps; without a real suspension
                // here the loop would keep the thread to itself.
                co_await asio::post(executor, asio::use_awaitable);
            }};
    }

    FolderWatchLoop& makeLoop()
    {
        FolderListing listing{[this]() -> FolderListingResult {
            listedAt.push_back(std::chrono::duration_cast<Milliseconds>(now - start));
            // Counted after the push, so the first listing has number 1.
            const int number = static_cast<int>(listedAt.size());
            if (number == stopAtListing) {
                // The signal comes while the loop is inside this call, so the listing still
                // returns its result and its time is already recorded.
                stop.emit(asio::cancellation_type::terminal);
            }
            return folderAt(number);
        }};
        FolderWatchEvents events{[this] { told << QStringLiteral("watching"); },
            [this](const QString& path) { told << path; },
            [this](bool readable) { told << (readable ? QStringLiteral("readable") : QStringLiteral("unreadable")); }};
        // The null pointer stands where the notices would be, so this loop depends on its timed
        // listings and on listNow().
        loop.emplace(context.get_executor(), folderPath, timings, listing, events, nullptr, clock());
        asio::co_spawn(
            context, loop->run(), asio::bind_cancellation_slot(stop.slot(), [this](std::exception_ptr error) {
                end = error;
                ended = true;
            }));
        return *loop;
    }

    void expectEndedByTheCancel()
    {
        // Leaves the function if the loop is still running, since "end" is set only when it
        // finishes.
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
        // The new file first shows in the second listing, at 5 s, and settles for 2 s; hence the
        // listing at 7 s, and after it one every 5 s.
        if (listing >= 2) {
            entries << entry("new.nc", 20);
        }
        return entries;
    };
    // Leaves two listings after the hand-on, which would show it if the file were told again.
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
    // The second listing, at 5 s, is the first that works and sets what was there before. The
    // third, at 10 s, finds new.nc, due at 12 s, but the fourth fails at that moment. The fifth,
    // at 17 s, can be read again; no listing follows at 19 s, so the file did not have to settle
    // anew.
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
    // poll() runs what is ready and returns without waiting for timers, so the loop stands at its
    // first sleep afterwards.
    context.poll();
    ASSERT_EQ(listedAt.size(), 1U);

    // Both requests come before the loop gets a turn, so they make one listing together. The
    // request after the next poll() makes another.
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

// The notices of a folder as the test sends them.
class FakeNotices final : public FolderNotices {
public:
    // The timer never expires by itself; it serves as a wake-up that send() triggers by cancelling
    // the wait.
    explicit FakeNotices(asio::io_context& context) : arrived_(context, asio::steady_timer::time_point::max()) { }
    bool watch(const QString&) override
    {
        ++watches;
        return true;
    }
    asio::awaitable<QList<FolderNotice>> next() override
    {
        // The queue is looked at before each wait, so notices sent while nobody was waiting are
        // handed out at once.
        while (queued_.isEmpty()) {
            asio::error_code cancelled;
            // A wake-up by send() and a cancel of the loop both abort this wait. The error is
            // therefore caught as a value, and the coroutine's cancellation state tells the two
            // apart.
            co_await arrived_.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
            if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
                throw std::system_error(asio::error::operation_aborted);
            }
        }
        // Hands out everything queued as one list and leaves the queue empty.
        co_return std::exchange(queued_, {});
    }
    void send(const QList<FolderNotice>& notices)
    {
        // Queued before the wake-up, so that the woken wait finds the notices.
        queued_ << notices;
        arrived_.cancel();
    }

    int watches = 0;

private:
    asio::steady_timer arrived_;
    QList<FolderNotice> queued_;
};

FolderNotice closed(const char* name)
{
    return {FolderNotice::Kind::closed, QString::fromUtf8(name)};
}
FolderNotice writing(const char* name)
{
    return {FolderNotice::Kind::writing, QString::fromUtf8(name)};
}

// A loop with notices over a folder the test keeps in memory, on a clock that moves only when the
// test says so.
class NotifiedFolderWatchLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fakeNotices = std::make_unique<FakeNotices>(context);
        // Kept before the ownership moves to the loop; the tests use it to send notices and to
        // count the watches.
        notices = fakeNotices.get();
        FolderListing listing{[this]() -> FolderListingResult {
                                  // Counts attempts, so a listing that fails because the folder is
                                  // unreadable is included.
                                  ++listings;
                                  if (!readable) {
                                      return std::nullopt;
                                  }
                                  return folder.values();
                              },
            listInPlace,
            [this](const QStringList& names) {
                // One entry for each call, with the names of that call joined by commas.
                looks << names.join(u',');
                QList<FolderEntry> found;
                for (const QString& name : names) {
                    // A name no longer in the folder is left out of the result rather than
                    // reported as an error.
                    if (folder.contains(name)) {
                        found << folder.value(name);
                    }
                }
                return found;
            },
            [this] { return remote; }};
        FolderWatchClock clock{[this] { return now; },
            [this](TimePoint due) -> asio::awaitable<void> {
                // Counts the sleeps begun, which lets a test show that an idle loop sets no timer.
                ++sleeps;
                // at() may move the clock to a time before the due one; the sleep then waits on. A
                // due time already reached does not suspend at all.
                while (now < due) {
                    asio::error_code moved;
                    co_await timeMoved.async_wait(asio::redirect_error(asio::use_awaitable, moved));
                    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
                        throw std::system_error(asio::error::operation_aborted);
                    }
                }
            }};
        FolderWatchEvents events{[this] { told << QStringLiteral("watching"); },
            [this](const QString& path) {
                // Adds the size the folder has at the moment of the hand-on, which shows whether
                // the file was taken whole.
                told << QFileInfo(path).fileName() + u' '
                        + QString::number(folder.value(QFileInfo(path).fileName()).size);
            },
            [this](
                bool isReadable) { told << (isReadable ? QStringLiteral("readable") : QStringLiteral("unreadable")); }};
        // In the folder before the first listing, so it belongs to what was there at the start and
        // is not to be told.
        folder.insert(QStringLiteral("before.nc"), entry("before.nc", 10));
        loop.emplace(context.get_executor(), folderPath, FolderWatchTimings{.settleTime = 5s, .rescanInterval = 5s},
            listing, events, std::move(fakeNotices), clock);
    }
    // Ends the loop while the members it uses still exist. It expects a loop that was started, so
    // each test has to call begin().
    void TearDown() override
    {
        stop.emit(asio::cancellation_type::terminal);
        context.poll();
        EXPECT_TRUE(ended) << "not frozen";
    }
    // Separate from SetUp() so that a test can first change the folder or mark it as remote. On
    // return the loop has listed once and is waiting.
    void begin()
    {
        asio::co_spawn(context, loop->run(),
            asio::bind_cancellation_slot(stop.slot(), [this](const std::exception_ptr&) { ended = true; }));
        context.poll();
    }
    // The time counts from the start, not from the last call. The clock is set before the sleepers
    // wake, since they compare it with their due time; moments in between are skipped.
    void at(Milliseconds time)
    {
        now = start + time;
        timeMoved.cancel();
        context.poll();
    }
    void send(const QList<FolderNotice>& notices_)
    {
        notices->send(notices_);
        context.poll();
    }
    // Changes the folder without a notice; a test sends that separately or leaves it out on
    // purpose.
    void write(const char* name, qint64 size, qint64 modifiedAt)
    {
        folder.insert(QString::fromUtf8(name), FolderEntry{QString::fromUtf8(name), size, modifiedAt, 7});
    }

    asio::io_context context;
    // Declared after the io_context, which it needs when it is constructed.
    asio::steady_timer timeMoved{context, asio::steady_timer::time_point::max()};
    asio::cancellation_signal stop;
    bool ended = false;
    TimePoint start = TimePoint{} + 1h;
    TimePoint now = start;
    QHash<QString, FolderEntry> folder;
    bool readable = true;
    bool remote = false;
    FakeNotices* notices = nullptr;
    int listings = 0;
    int sleeps = 0;
    QStringList looks;
    QStringList told;
    std::optional<FolderWatchLoop> loop;
};

TEST_F(NotifiedFolderWatchLoopTest, AFileThatPausesWhileOpenIsTakenWholeOnceClosedAndSettled)
{
    begin();
    EXPECT_TRUE(loop->isNotified());
    EXPECT_EQ(listings, 1);

    // 24 000 bytes, a pause of 3.5 s with the file still open, 24 000 more, closed.
    write("paused.nc", 24000, 1);
    send({writing("paused.nc")});
    at(3500ms);
    write("paused.nc", 48000, 2);
    send({writing("paused.nc")});
    at(3600ms);
    send({closed("paused.nc")});
    // The two writing notices brought no look at the file; the close at 3.6 s did.
    EXPECT_EQ(looks, QStringList{"paused.nc"});
    // The close at 3.6 s plus 5 s of settling makes 8.6 s; one millisecond earlier nothing may be
    // told.
    at(8599ms);
    EXPECT_EQ(told, QStringList{"watching"});
    at(8600ms);
    EXPECT_EQ(told, (QStringList{"watching", "paused.nc 48000"}));
    EXPECT_EQ(looks, (QStringList{"paused.nc", "paused.nc"})) << "the closed file, and again once due";

    // Nothing changes: no listing, no look and no timer, however long.
    const int sleepsSoFar = sleeps;
    at(10h);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(looks.size(), 2);
    EXPECT_EQ(sleeps, sleepsSoFar);
}

TEST_F(NotifiedFolderWatchLoopTest, WritingAfterTheCloseWaitsForTheNextCloseAndAnUnchangedCloseBringsNothing)
{
    begin();
    write("job.nc", 100, 1);
    send({closed("job.nc")});
    // One second before the first close would have settled. The writing notice that follows takes
    // the file back, so nothing is told even at 20 s.
    at(4s);
    write("job.nc", 900, 2);
    send({writing("job.nc")});
    at(20s);
    EXPECT_EQ(told, QStringList{"watching"}) << "still open";
    send({closed("job.nc")});
    // The second close came at 20 s and settles for 5 s.
    at(25s);
    EXPECT_EQ(told, (QStringList{"watching", "job.nc 900"}));

    // Opened for writing and closed without a change; the file there at the start likewise.
    send({closed("job.nc"), closed("before.nc")});
    at(40s);
    EXPECT_EQ(told, (QStringList{"watching", "job.nc 900"}));
}

TEST_F(NotifiedFolderWatchLoopTest, LostNoticesHaveTheWholeFolderListedAndItsNewFilesSettleBySizeAndTime)
{
    begin();
    write("missed.nc", 500, 3);
    send({FolderNotice{FolderNotice::Kind::rescan, {}}});
    EXPECT_EQ(listings, 2);
    at(3s);
    // No notice tells of this change, so only the look at 5 s, when the file is due, can find it.
    // The file is then due again at 10 s.
    write("missed.nc", 700, 4);
    at(5s);
    EXPECT_EQ(told, QStringList{"watching"}) << "changed since the listing: settles anew";
    at(9999ms);
    EXPECT_EQ(told, QStringList{"watching"});
    at(10s);
    EXPECT_EQ(told, (QStringList{"watching", "missed.nc 700"}));
    // Settling looks at the single file; the second listing was the one the lost notices called
    // for.
    EXPECT_EQ(listings, 2);
}

TEST_F(NotifiedFolderWatchLoopTest, AFolderThatGoesAwayIsToldAndWatchedAgainWhenItReturns)
{
    begin();
    readable = false;
    send({FolderNotice{FolderNotice::Kind::rescan, {}}});
    EXPECT_FALSE(loop->isNotified());
    EXPECT_EQ(told, (QStringList{"watching", "unreadable"}));
    at(5s);
    // One at the start, one for the rescan notice and one at 5 s, the last two without success.
    EXPECT_EQ(listings, 3) << "tried again after the rescan interval";
    readable = true;
    write("back.nc", 40, 9);
    at(10s);
    EXPECT_TRUE(loop->isNotified());
    // The first watch and three more by the time the folder is back.
    EXPECT_EQ(notices->watches, 4);
    at(11s);
    EXPECT_EQ(told, (QStringList{"watching", "unreadable", "readable"}));
    at(15s);
    // Found by the listing at 10 s, so due at 15 s. The return is told as "readable", without a
    // second "watching".
    EXPECT_EQ(told, (QStringList{"watching", "unreadable", "readable", "back.nc 40"}));
}

TEST_F(NotifiedFolderWatchLoopTest, ANetworkFolderIsPolledThoughNoticesCouldCome)
{
    // Set before the loop starts. FakeNotices would accept a watch, so only this answer can keep
    // the loop from using notices.
    remote = true;
    begin();
    EXPECT_FALSE(loop->isNotified());
    write("remote.nc", 10, 1);
    // Two steps, because the file has to be seen at 5 s to be due at 10 s; a single jump to 10 s
    // would make that its first sighting. The due time then falls together with the rescan, which
    // gives three listings in all.
    at(5s);
    at(10s);
    EXPECT_EQ(listings, 3);
    EXPECT_EQ(told, (QStringList{"watching", "remote.nc 10"}));
}

} // namespace
} // namespace quorvel
