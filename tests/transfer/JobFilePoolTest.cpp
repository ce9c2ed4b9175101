/*
 * Runs the pool on a real network thread and real files, with a preparation function that the test
 * can count, hold back or script. A request first claims a file, which starts its preparation or
 * joins a running one, and then awaits stages of that claim: opened, nearly digested, prepared.
 * Dropping the last claim stops the work. Identity decides reuse: a change to the file's size,
 * times or inode calls for a new preparation, and the digest cache follows the same identity.
 * Results reach the test thread through futures, promises and condition variables, with time
 * limits on the waits.
 */
#include "transfer/JobFilePool.h"
#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "base/QuorvelError.h"
#include "link/NetworkThread.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/SpawnedOperation.h"
#include "transfer/DigestCache.h"

#include <asio/detached.hpp>
#include <asio/use_future.hpp>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Prepares for real and counts the preparations; while `hold` is set each one waits for its
// release or its stop, so that the test can make others arrive meanwhile.
class CountingPreparation {
public:
    // The returned function captures this object, so the object has to outlive the pool that keeps
    // the function.
    JobFilePool::Preparing preparing()
    {
        return [this](const JobFile& file, std::stop_token stop, PreparationListener& listener) {
            std::unique_lock guard(mutex_);
            // Counted before the wait, so a test can see that a preparation has begun while it is
            // still held.
            ++started_;
            changed_.notify_all();
            // This overload returns when the predicate holds or when a stop is requested,
            // whichever is first. It exists only on condition_variable_any, which is why a plain
            // condition_variable would not do.
            changed_.wait(guard, stop, [this] { return !hold_; });
            // The stop is checked even if the hold was released meanwhile, so a stopped
            // preparation is counted as stopped and does not go on to open the file.
            if (stop.stop_requested()) {
                ++stopped_;
                changed_.notify_all();
                throw CancellationError();
            }
            // The file is read without the lock; otherwise other preparations and the test's own
            // waits would be blocked for as long as the digest takes.
            guard.unlock();
            return PreparedJobFile::open(file, stop, listener);
        };
    }

    void hold(bool on)
    {
        const std::scoped_lock guard(mutex_);
        hold_ = on;
        changed_.notify_all();
    }

    bool waitForStarted(int count)
    {
        std::unique_lock guard(mutex_);
        // Gives false after two seconds, so a preparation that never starts fails the test instead
        // of hanging it.
        return changed_.wait_for(guard, 2s, [&] { return started_ >= count; });
    }

    bool waitForStopped(int count)
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, 2s, [&] { return stopped_ >= count; });
    }

    int started()
    {
        const std::scoped_lock guard(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool hold_ = false;
    int started_ = 0;
    int stopped_ = 0;
};

// A failure fills error and a prepared file fills file. Success of a wait without a value, such as
// prepare(), leaves both null.
struct Outcome {
    PreparedJobFilePtr file;
    std::exception_ptr error;
};

// What a wait of the pool ended with, within the time.
template <typename Value> Outcome outcomeOf(std::future<Value>& future)
{
    EXPECT_EQ(future.wait_for(2s), std::future_status::ready);
    try {
        if constexpr (std::is_same_v<Value, PreparedJobFilePtr>) {
            return Outcome{future.get(), nullptr};
        } else {
            future.get();
            return Outcome{};
        }
    } catch (...) {
        return Outcome{nullptr, std::current_exception()};
    }
}

class JobFilePoolTest : public ::testing::Test {
protected:
    // Lets the kernel's clock move past the file's last change: a digest taken in the same tick
    // as a change is not trusted.
    static void settle() { std::this_thread::sleep_for(30ms); }

    JobFile jobFile(const QString& name, const QByteArray& contents) { return directory.write(name, contents); }

    // The file's claim, then its preparation.
    asio::awaitable<PreparedJobFilePtr> claimAndPrepare(JobFile file)
    {
        // The claim lives in the coroutine's frame, so the preparation stays wanted until the
        // await below ends. If the wait is cancelled, unwinding the frame gives the claim up.
        const JobFilePool::Claim claim = co_await files.claim(std::move(file));
        co_return co_await files.prepared(claim);
    }

    template <typename Value> std::future<Value> spawned(asio::awaitable<Value> work)
    {
        // Each call gets a strand of its own, so requests reach the pool from different strands.
        // use_future carries the value or the exception back to the test thread.
        return asio::co_spawn(asio::make_strand(network.context()), std::move(work), asio::use_future);
    }

    // Claims the file and waits for the outcome.
    Outcome acquired(const JobFile& file)
    {
        auto future = spawned(claimAndPrepare(file));
        return outcomeOf(future);
    }

    testing::JobFileFolder directory;
    // Members are destroyed in reverse order: first the pool, then the network thread, then this
    // object. The pool holds a function that points here, so it must not be declared earlier.
    CountingPreparation counting;
    NetworkThread network;
    JobFilePool files{JobFilePool::Settings{2, 16}, counting.preparing()};
};

TEST_F(JobFilePoolTest, PreparedFileIsDigestedOnceAndReadByChunks)
{
    // Nine bytes repeated 100,000 times make 900,000 bytes, so the reads below, one at offset 8192
    // and one over the last five bytes, lie far apart.
    const QByteArray contents = QByteArray("G0 X1 Y2\n").repeated(100000);
    const Outcome outcome = acquired(jobFile("part.nc", contents));
    ASSERT_TRUE(outcome.file) << describeError(outcome.error).toStdString();
    EXPECT_EQ(outcome.file->size(), contents.size());
    EXPECT_EQ(outcome.file->md5(), QCryptographicHash::hash(contents, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(outcome.file->read(8192, 8192), contents.mid(8192, 8192));
    EXPECT_EQ(outcome.file->read(contents.size() - 5, 5), contents.right(5));
    EXPECT_NO_THROW(outcome.file->checkUnchanged());
}

// The uploads of one command to many machines, and an upload confirmed while the chosen file is
// still being digested, share one preparation.
TEST_F(JobFilePoolTest, RequestsForAFileBeingPreparedJoinThatPreparation)
{
    const JobFile file = jobFile("part.nc", "G0\n");
    // Set before the first claim, so that the preparation is still running when the other claims
    // arrive and cannot already be finished.
    counting.hold(true);
    std::vector<JobFilePool::Claim> claims;
    for (int index = 0; index < 3; ++index) {
        auto claimed = spawned(files.claim(file));
        ASSERT_EQ(claimed.wait_for(2s), std::future_status::ready);
        claims.push_back(claimed.get());
    }
    // No one has called prepared() yet: claiming the file is enough to start its preparation.
    ASSERT_TRUE(counting.waitForStarted(1));
    std::vector<std::future<PreparedJobFilePtr>> outcomes;
    for (std::size_t index = 1; index < claims.size(); ++index) {
        outcomes.push_back(spawned(files.prepared(claims[index])));
    }
    // Leaving the preparation does not stop it while others wait for it.
    claims.front() = JobFilePool::Claim();
    counting.hold(false);

    std::vector<PreparedJobFilePtr> prepared;
    for (auto& outcome : outcomes) {
        prepared.push_back(outcomeOf(outcome).file);
    }
    ASSERT_TRUE(prepared.front());
    // The same pointer, not merely equal contents: the two waits received one shared object.
    EXPECT_EQ(prepared.front(), prepared.back());
    EXPECT_EQ(counting.started(), 1);
}

TEST_F(JobFilePoolTest, PreparedFileIsReusedUntilTheFileChanges)
{
    const JobFile file = jobFile("part.nc", "G0 X1\n");
    const QString path = file.url.toLocalFile();
    settle();
    const PreparedJobFilePtr first = acquired(file).file;
    ASSERT_TRUE(first);
    EXPECT_EQ(acquired(file).file, first);
    EXPECT_EQ(counting.started(), 1);

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    // The cases build on each other, so their order matters. The resize cuts the six bytes of "G0
    // X1\n" to three, and the next case writes "M2\n", which is three bytes as well and so leaves
    // the size alone.
    const Case changes[] = {
        {"modification time",
            [&] {
                QFile touched(path);
                ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
                ASSERT_TRUE(
                    touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFile::FileModificationTime));
            }},
        {"size", [&] { ASSERT_TRUE(QFile::resize(path, 3)); }},
        {"contents of the same size, modification time put back",
            [&] {
                struct stat before { };
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
                QFile rewritten(path);
                ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
                ASSERT_EQ(rewritten.write("M2\n"), before.st_size);
                // Closed before the times are put back, since buffered bytes flushed later would
                // stamp a new modification time over the restored one.
                rewritten.close();
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                // Access and modification time can be set back, but the kernel moves the change
                // time whenever the inode changes. With size and modification time equal, that is
                // what still gives the rewrite away.
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            }},
        {"change time alone (mode)", [&] { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0); }},
        {"inode (replaced by another file)",
            [&] {
                const QString other = directory.filePath("other.nc");
                // The copy is made while the original still exists, so the two cannot share an
                // inode number. Removing the original first might let the new file receive the
                // same one.
                QFile::copy(path, other);
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_TRUE(QFile::rename(other, path));
            }},
    };
    PreparedJobFilePtr previous = first;
    int preparations = 1;
    for (const Case& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply();
        settle();
        const PreparedJobFilePtr again = acquired(file).file;
        ASSERT_TRUE(again);
        // The previous object is still held here, so its address cannot have been reused and
        // different pointers really mean a new preparation.
        EXPECT_NE(again, previous);
        EXPECT_EQ(counting.started(), ++preparations);
        QFile current(path);
        ASSERT_TRUE(current.open(QIODevice::ReadOnly));
        // Checks against the file as it is now, since a new object with a stale digest would pass
        // the two checks above.
        EXPECT_EQ(again->md5(), QCryptographicHash::hash(current.readAll(), QCryptographicHash::Md5).toHex());
        previous = again;
    }
}

// A repeated upload of an unchanged file takes the digest it had, under its whole identity; a
// file whose times do not lie safely in the past is neither looked up nor remembered.
TEST_F(JobFilePoolTest, TrustedDigestIsTakenFromTheCacheAndOnlyATrustedOneGoesIn)
{
    const JobFile file = jobFile("part.nc", "G0 X1\n");
    const QString path = file.url.toLocalFile();
    const QString md5 = QCryptographicHash::hash("G0 X1\n", QCryptographicHash::Md5).toHex();
    settle();
    struct : PreparationListener {
        void opened(qint64) override { }
        void digested(qint64) override { }
    } ignored;
    {
        DigestCache cache;
        // Opened directly rather than through the pool, whose own reuse of prepared files would
        // hide whether the cache was consulted.
        const PreparedJobFilePtr digested = PreparedJobFile::open(file, {}, ignored, &cache);
        ASSERT_TRUE(digested->digestTrusted());
        EXPECT_EQ(cache.find(digested->identity()), md5);
        // A digest found under the identity is taken without reading the file.
        cache.remember(digested->identity(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        // The planted digest is not that of the contents, so getting it back proves that it came
        // from the cache and was not computed.
        EXPECT_EQ(PreparedJobFile::open(file, {}, ignored, &cache)->md5(), "0123456789abcdef0123456789abcdef");
        FileIdentity other = digested->identity();
        // One nanosecond of difference in the change time is enough to miss: the lookup needs the
        // whole identity to match.
        ++other.changedNanoseconds;
        EXPECT_EQ(cache.find(other), std::nullopt);
    }
    {
        // A modification time ahead of the clock: a later write may be stamped with it again.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 3600, 0}};
        // UTIME_OMIT leaves the access time as it is; the modification time moves one hour (3600
        // s) ahead.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        DigestCache cache;
        const PreparedJobFilePtr untrusted = PreparedJobFile::open(file, {}, ignored, &cache);
        EXPECT_FALSE(untrusted->digestTrusted());
        // An entry is planted by hand under the very identity the file has. The next open still
        // returns the digest of the real contents, which shows that no lookup took place.
        cache.remember(untrusted->identity(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        EXPECT_EQ(PreparedJobFile::open(file, {}, ignored, &cache)->md5(), md5);
    }
}

TEST(DigestCacheTest, KeepsTheLatestDigestsUpToItsCapacity)
{
    DigestCache cache(2);
    // The identities differ in the inode alone, which is enough to keep the entries apart.
    const auto identity = [](ino_t inode) { return FileIdentity{1, inode, 10, 20, 30}; };
    cache.remember(identity(1), "a");
    cache.remember(identity(2), "b");
    // Replaces the digest of inode 1 but does not renew its place. The order stays 1, 2, so adding
    // 3 to a cache of two drops 1, although it was written to after 2.
    cache.remember(identity(1), "c");
    cache.remember(identity(3), "d");
    EXPECT_EQ(cache.find(identity(1)), std::nullopt);
    EXPECT_EQ(cache.find(identity(2)), "b");
    EXPECT_EQ(cache.find(identity(3)), "d");
}

TEST_F(JobFilePoolTest, PreparationNobodyWaitsForAnyMoreStops)
{
    const JobFile file = jobFile("part.nc", "G0\n");
    counting.hold(true);
    // A cancelled wait ends at once; its claim goes with it, which stops the preparation.
    std::promise<std::exception_ptr> waitEnded;
    {
        testing::SpawnedOperation waiting(network.context());
        waiting.start(claimAndPrepare(file), [&](std::exception_ptr error) { waitEnded.set_value(error); });
        // Cancelling before the preparation runs would leave nothing to stop, and the stopped
        // count checked further down would not rise.
        ASSERT_TRUE(counting.waitForStarted(1));
        waiting.cancel();
        auto ended = waitEnded.get_future();
        ASSERT_EQ(ended.wait_for(2s), std::future_status::ready);
        EXPECT_TRUE(testing::endedByCancellation(ended.get()));
    }
    EXPECT_TRUE(counting.waitForStopped(1));

    // The desktop's background preparation: done once the file is ready; a cancelled one ends at once.
    counting.hold(false);
    auto ready = spawned(files.prepare(file));
    EXPECT_EQ(outcomeOf(ready).error, nullptr);
    // The next preparation must be held so that it can be cancelled midway. The file also has to
    // change, here from three bytes to one, or the pool would hand out the finished preparation
    // without starting another.
    counting.hold(true);
    ASSERT_TRUE(QFile::resize(file.url.toLocalFile(), 1));
    std::promise<std::exception_ptr> prepareEnded;
    {
        testing::SpawnedOperation preparing(network.context());
        preparing.start(files.prepare(file), [&](std::exception_ptr error) { prepareEnded.set_value(error); });
        // The third start: the first was cancelled, the second ran to its end and this one is
        // held.
        ASSERT_TRUE(counting.waitForStarted(3));
        preparing.cancel();
        auto ended = prepareEnded.get_future();
        ASSERT_EQ(ended.wait_for(2s), std::future_status::ready);
        EXPECT_TRUE(testing::endedByCancellation(ended.get()));
    }
    // Two stops out of three starts, as the preparation that completed in between does not count.
    EXPECT_TRUE(counting.waitForStopped(2));
}

// The work of a cancelled wait sees its stop, and its result goes nowhere.
TEST_F(JobFilePoolTest, CancelledWaitEndsAtOnceAndItsWorkSeesTheStop)
{
    std::promise<void> stopped;
    std::promise<std::exception_ptr> waitEnded;
    testing::SpawnedOperation waiting(network.context());
    waiting.start(files.run(
                      [&](std::stop_token stop) {
                          std::mutex mutex;
                          std::condition_variable_any never;
                          std::unique_lock guard(mutex);
                          // Nothing notifies this variable and the predicate is always false, so
                          // the wait can end only through the stop token. Reaching the next line
                          // therefore proves that the stop arrived.
                          never.wait(guard, stop, [] { return false; });
                          stopped.set_value();
                          return 1;
                      },
                      asio::use_awaitable),
        [&](std::exception_ptr error) { waitEnded.set_value(error); });
    // Gives the work time to begin, so that the cancellation meets it while it waits and not
    // before it has started.
    std::this_thread::sleep_for(20ms);
    waiting.cancel();
    auto ended = waitEnded.get_future();
    ASSERT_EQ(ended.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(caught<CancellationError>(ended.get()));
    // Checked apart from the end of the wait, because the cancelled wait does not stay for its
    // work: the two may finish in either order.
    EXPECT_EQ(stopped.get_future().wait_for(2s), std::future_status::ready);

    // Work that fails gives its error, on the awaiting strand.
    auto failed
        = spawned(files.run([](std::stop_token) -> int { throw FileSystemError("disk gone"); }, asio::use_awaitable));
    ASSERT_EQ(failed.wait_for(2s), std::future_status::ready);
    EXPECT_THROW(failed.get(), FileSystemError);
}

TEST_F(JobFilePoolTest, FileThatCannotBePreparedGivesItsError)
{
    // Built by hand, since the folder's write() would create the file. The size of 3 describes a
    // file that does not exist.
    const Outcome missing = acquired(JobFile{QUrl::fromLocalFile(directory.filePath("gone.nc")), 3, std::nullopt});
    EXPECT_FALSE(missing.file);
    EXPECT_TRUE(caught<FileSystemError>(missing.error));
    // The message begins with the full path, so whoever reads it can tell which file failed.
    EXPECT_TRUE(describeError(missing.error).startsWith(directory.filePath("gone.nc") + ": "));
}

// What one request heard, in order.
class Heard {
public:
    // Claims the file and waits for each stage of its preparation in turn.
    asio::awaitable<void> follow(JobFilePool& files, JobFile file, std::chrono::milliseconds lead)
    {
        // One claim serves all three stages below. Held to the end of the coroutine, it keeps the
        // preparation from being stopped between two of them.
        const JobFilePool::Claim claim = co_await files.claim(std::move(file));
        const qint64 size = co_await files.opened(claim);
        add("opened " + std::to_string(size));
        // Resumes once the time estimated for the rest of the digest is no longer than lead, which
        // may be well before the digest is complete.
        co_await files.nearlyDigested(claim, lead);
        add("soon");
        (void)co_await files.prepared(claim);
        add("prepared");
    }

    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock guard(mutex_);
        // A timeout is recorded as a failure but the events heard so far are still returned, so
        // the caller's comparison shows what was missing.
        EXPECT_TRUE(changed_.wait_for(guard, 2s, [&] { return events_.size() >= count; }));
        return events_;
    }

private:
    void add(std::string event)
    {
        const std::scoped_lock guard(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

TEST(JobFilePoolStagesTest, RequestsHearTheOpenedFileThenSoonOnceTheRestOfTheDigestFitsTheirLead)
{
    testing::JobFileFolder directory;
    const JobFile file = directory.write("part.nc", "G0\n");
    std::promise<void> slowPart;
    std::promise<void> finish;
    // A shared_future can be copied, unlike a plain future, so the lambda that captures it by
    // value stays copyable too.
    const std::shared_future<void> finishing = finish.get_future().share();
    NetworkThread network;
    JobFilePool files(JobFilePool::Settings{2, 16},
        [&slowPart, finishing](const JobFile& job, std::stop_token stop, PreparationListener& listener) {
            listener.opened(1000);
            std::this_thread::sleep_for(20ms);
            // At this pace the rest takes some 180 ms.
            listener.digested(100);
            // By now 100 of 1000 bytes took at least 20 ms, so the other 900 need about nine times
            // that. This is far more than the 50 ms lead, and "soon" has to be held back.
            slowPart.set_value();
            // Bounded, so that a test that fails before it calls finish does not leave the
            // preparation waiting forever.
            finishing.wait_for(2s);
            listener.digested(1000);
            // The real preparation's own reports would only repeat the scripted ones.
            struct Unheard final : PreparationListener {
                void opened(qint64) override { }
                void digested(qint64) override { }
            } unheard;
            // The stages above are scripted with 1000 bytes, while the file opened here has three.
            // That is why the listeners report "opened 1000" and not the real size.
            return PreparedJobFile::open(job, std::move(stop), unheard);
        });

    const auto strand = asio::make_strand(network.context());
    Heard first;
    asio::co_spawn(strand, first.follow(files, file, 50ms), asio::detached);
    ASSERT_EQ(slowPart.get_future().wait_for(2s), std::future_status::ready);
    // A request that joins the preparation hears at once what came before it.
    Heard joined;
    asio::co_spawn(strand, joined.follow(files, file, 50ms), asio::detached);
    // The whole list is compared, not just its first entry, so a "soon" that came too early would
    // show up here.
    EXPECT_EQ(joined.waitFor(1), std::vector<std::string>{"opened 1000"});
    EXPECT_EQ(first.waitFor(1), std::vector<std::string>{"opened 1000"});

    // Lets the script report all 1000 bytes. Nothing then remains to be digested, so the lead is
    // met and both requests go on to "soon" and "prepared".
    finish.set_value();
    const std::vector<std::string> heard{"opened 1000", "soon", "prepared"};
    EXPECT_EQ(first.waitFor(3), heard);
    EXPECT_EQ(joined.waitFor(3), heard);
}

} // namespace
} // namespace quorvel
