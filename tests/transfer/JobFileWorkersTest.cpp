/*
 * Checks how background workers open and digest job files, share the result between requests and
 * report progress. A request made with acquire() lives as long as its ticket, and its callback
 * delivers either the prepared file or an error; prepare() gives a handle to cancel instead. The
 * tests pass in their own preparation function, which counts, holds or scripts the work before
 * calling the real PreparedJobFile::open(). Callbacks may run on worker threads, so results travel
 * through promises or mutex-guarded records, and the waits on them are limited to two seconds.
 */
#include "transfer/JobFileWorkers.h"
#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "base/QuorvelError.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"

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

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Prepares for real and counts the preparations; while `hold` is set each one waits for its
// release or its stop, so that the test can make others arrive meanwhile.
class CountingPreparation {
public:
    // The returned function keeps a pointer to this object, so the object must outlive the workers
    // that call it.
    JobFileWorkers::Preparing preparing()
    {
        return [this](const JobFile& file, std::stop_token stop, PreparationListener& listener) {
            std::unique_lock guard(mutex_);
            // Counted before the wait, so waitForStarted() can return while the preparation is
            // still held.
            ++started_;
            changed_.notify_all();
            // Returns on release or on a stop request. Waiting with a stop token is what requires
            // condition_variable_any; the plain condition_variable has no such overload.
            changed_.wait(guard, stop, [this] { return !hold_; });
            // The token is asked again because the wait may have ended for either reason; a stop
            // takes precedence even when the hold was lifted at the same time.
            if (stop.stop_requested()) {
                ++stopped_;
                changed_.notify_all();
                throw CancellationError();
            }
            // The real preparation runs without the lock, so the test can read the counters and
            // other preparations can start meanwhile.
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

    // Counts run over the whole test and are not reset, so a later wait must name the total: the
    // third preparation is waited for with 3. Returns false if two seconds pass first.
    bool waitForStarted(int count)
    {
        std::unique_lock guard(mutex_);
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
    // Guards the hold flag and both counters, which the test thread and the workers share.
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool hold_ = false;
    int started_ = 0;
    int stopped_ = 0;
};

struct Outcome {
    PreparedJobFilePtr file;
    std::exception_ptr error;
};

class JobFileWorkersTest : public ::testing::Test {
protected:
    JobFile jobFile(const QString& name, const QByteArray& contents) { return directory.write(name, contents); }

    // Acquires the file and waits for the outcome.
    Outcome acquired(const JobFile& file)
    {
        std::promise<Outcome> outcome;
        // The ticket stays alive until this method returns, since letting it go would withdraw the
        // request before its outcome arrives.
        const std::shared_ptr<void> ticket
            = workers.acquire(file, [&](PreparedJobFilePtr prepared, std::exception_ptr error) {
                  outcome.set_value({prepared, error});
              });
        // Taking the future after the request is fine even if the callback has already run,
        // because the promise keeps the value.
        auto future = outcome.get_future();
        EXPECT_EQ(future.wait_for(2s), std::future_status::ready);
        return future.get();
    }

    testing::JobFileFolder directory;
    // Declared before the workers, whose initializer calls it, and destroyed after them, so that
    // no worker calls into a destroyed counter.
    CountingPreparation counting;
    JobFileWorkers workers{JobFileWorkers::Settings{2, 16}, counting.preparing()};
};

TEST_F(JobFileWorkersTest, PreparedFileIsDigestedOnceAndReadByChunks)
{
    // Nine bytes repeated 100000 times make 900000 bytes. As 8192 is not a multiple of nine, the
    // chunk read below starts in the middle of a line.
    const QByteArray contents = QByteArray("G0 X1 Y2\n").repeated(100000);
    const Outcome outcome = acquired(jobFile("part.nc", contents));
    ASSERT_TRUE(outcome.file) << describeError(outcome.error).toStdString();
    EXPECT_EQ(outcome.file->size(), contents.size());
    EXPECT_EQ(outcome.file->md5(), QCryptographicHash::hash(contents, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(outcome.file->read(8192, 8192), contents.mid(8192, 8192));
    // The read ends exactly at the end of the file, bytes 899995 to 899999.
    EXPECT_EQ(outcome.file->read(contents.size() - 5, 5), contents.right(5));
    EXPECT_NO_THROW(outcome.file->checkUnchanged());
}

// The uploads of one command to many machines, and an upload confirmed while the chosen file is
// still being digested, share one preparation.
TEST_F(JobFileWorkersTest, RequestsForAFileBeingPreparedJoinThatPreparation)
{
    const JobFile file = jobFile("part.nc", "G0\n");
    // Holds the first preparation open; otherwise it could finish before the other requests
    // arrive, and they would get a finished file instead of joining.
    counting.hold(true);
    std::vector<std::promise<Outcome>> outcomes(3);
    std::vector<std::shared_ptr<void>> tickets;
    for (auto& outcome : outcomes) {
        tickets.push_back(workers.acquire(file, [&](PreparedJobFilePtr prepared, std::exception_ptr error) {
            outcome.set_value({prepared, error});
        }));
    }
    ASSERT_TRUE(counting.waitForStarted(1));
    std::this_thread::sleep_for(20ms); // the other requests arrive meanwhile
    // Leaving the preparation does not stop it while others wait for it.
    tickets.front().reset();
    counting.hold(false);

    std::vector<PreparedJobFilePtr> files;
    // Starts at 1 because the first request was withdrawn and its outcome is not waited for.
    for (std::size_t index = 1; index < outcomes.size(); ++index) {
        auto future = outcomes[index].get_future();
        ASSERT_EQ(future.wait_for(2s), std::future_status::ready);
        files.push_back(future.get().file);
    }
    ASSERT_TRUE(files.front());
    // Equal pointers show that the requests got one shared object and not two equal ones.
    EXPECT_EQ(files.front(), files.back());
    EXPECT_EQ(counting.started(), 1);
}

TEST_F(JobFileWorkersTest, PreparedFileIsReusedUntilTheFileChanges)
{
    const JobFile file = jobFile("part.nc", "G0 X1\n");
    const QString path = file.url.toLocalFile();
    const PreparedJobFilePtr first = acquired(file).file;
    ASSERT_TRUE(first);
    EXPECT_EQ(acquired(file).file, first);
    EXPECT_EQ(counting.started(), 1);

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    // The changes build on one another: the file with the altered time is cut from 6 bytes to 3,
    // and that shorter file is then replaced by its copy.
    const Case changes[] = {
        {"modification time",
            [&] {
                QFile touched(path);
                ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
                ASSERT_TRUE(
                    touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFile::FileModificationTime));
            }},
        {"size", [&] { ASSERT_TRUE(QFile::resize(path, 3)); }},
        {"inode (replaced by another file)",
            [&] {
                // The copy is made while the original still exists, so the two cannot have the
                // same inode. Removing the original first could let the file system give its inode
                // to the new file.
                const QString other = directory.filePath("other.nc");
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
        const PreparedJobFilePtr again = acquired(file).file;
        ASSERT_TRUE(again);
        // The old object is still held by `previous`, so the new one cannot occupy the same
        // address and the comparison of pointers is reliable.
        EXPECT_NE(again, previous);
        // One preparation came before the loop, so the expected totals are 2, 3 and 4.
        EXPECT_EQ(counting.started(), ++preparations);
        previous = again;
    }
}

TEST_F(JobFileWorkersTest, PreparationNobodyWaitsForAnyMoreStops)
{
    const JobFile file = jobFile("part.nc", "G0\n");
    counting.hold(true);
    std::atomic<int> called = 0;
    std::shared_ptr<void> ticket
        = workers.acquire(file, [&](PreparedJobFilePtr, std::exception_ptr) { called.fetch_add(1); });
    // The preparation must be running before the ticket goes, or there might be nothing to count
    // as stopped.
    ASSERT_TRUE(counting.waitForStarted(1));
    ticket.reset();
    EXPECT_TRUE(counting.waitForStopped(1));

    // The handle of the desktop's background preparation: onEnd once, none after cancel().
    counting.hold(false);
    std::promise<std::exception_ptr> ended;
    TaskHandlePtr handle = workers.prepare(file, [&](std::exception_ptr error) { ended.set_value(error); });
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(2s), std::future_status::ready);
    // A null error means that the preparation succeeded.
    EXPECT_EQ(future.get(), nullptr);
    counting.hold(true);
    // The preparation above succeeded and would be reused; changing the size forces a third one,
    // which the hold then keeps running until it is cancelled.
    ASSERT_TRUE(QFile::resize(file.url.toLocalFile(), 1));
    TaskHandlePtr cancelled = workers.prepare(file, [](std::exception_ptr) { ADD_FAILURE() << "called after cancel"; });
    ASSERT_TRUE(counting.waitForStarted(3));
    cancelled->cancel();
    // The second preparation ran to its end, so only the first and the third count as stopped.
    EXPECT_TRUE(counting.waitForStopped(2));
    EXPECT_EQ(called.load(), 0);
}

TEST_F(JobFileWorkersTest, FileThatCannotBePreparedGivesItsError)
{
    // The job file is built by hand since nothing exists at that path. The error arrives through
    // the callback, and its text must begin with the path.
    const Outcome missing = acquired(JobFile{QUrl::fromLocalFile(directory.filePath("gone.nc")), 3, std::nullopt});
    EXPECT_FALSE(missing.file);
    EXPECT_TRUE(caught<FileSystemError>(missing.error));
    EXPECT_TRUE(describeError(missing.error).startsWith(directory.filePath("gone.nc") + ": "));
}

// What one request heard, in order.
class Heard {
public:
    JobFileWorkers::Prepared prepared()
    {
        // Records the same word for success and failure, as the tests using it look at the order
        // of events only.
        return [this](const PreparedJobFilePtr&, const std::exception_ptr&) { add("prepared"); };
    }

    JobFileWorkers::Ahead ahead(std::chrono::milliseconds lead)
    {
        return {[this](qint64 size) { add("opened " + std::to_string(size)); }, [this] { add("soon"); }, lead};
    }

    // Returns a copy of everything heard so far, which can be more than `count` events, so
    // comparing the whole list also exposes an event that came too early.
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock guard(mutex_);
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

TEST(JobFileWorkersAheadTest, RequestsHearTheOpenedFileThenSoonOnceTheRestOfTheDigestFitsTheirLead)
{
    testing::JobFileFolder directory;
    const JobFile file = directory.write("part.nc", "G0\n");
    std::promise<void> slowPart;
    std::promise<void> finish;
    // A shared future can be copied into the preparation function, which a plain future cannot.
    const std::shared_future<void> finishing = finish.get_future().share();
    JobFileWorkers workers(JobFileWorkers::Settings{2, 16},
        [&slowPart, finishing](const JobFile& job, std::stop_token stop, PreparationListener& listener) {
            listener.opened(1000);
            // 100 of 1000 bytes in at least 20 ms leaves 900 bytes, or at least 180 ms, well over
            // the 50 ms lead, so "soon" is not yet due. A slow computer only lengthens the
            // estimate.
            std::this_thread::sleep_for(20ms);
            // At this pace the rest takes some 180 ms.
            listener.digested(100);
            // A promise can be fulfilled only once, so a second run of this function would throw;
            // the joining request must not start one.
            slowPart.set_value();
            // The limit lets the worker go on even if the test ends early without fulfilling
            // `finish`.
            finishing.wait_for(2s);
            // Nothing is left to digest, so the remaining time now fits the lead and "soon" falls
            // due before the file is delivered.
            listener.digested(1000);
            // The real preparation's own reports would only repeat the scripted ones.
            struct Unheard final : PreparationListener {
                void opened(qint64) override { }
                void digested(qint64) override { }
            } unheard;
            return PreparedJobFile::open(job, std::move(stop), unheard);
        });

    Heard first;
    const std::shared_ptr<void> firstTicket = workers.acquire(file, first.prepared(), first.ahead(50ms));
    ASSERT_EQ(slowPart.get_future().wait_for(2s), std::future_status::ready);
    // A request that joins the preparation hears at once what came before it.
    Heard joined;
    const std::shared_ptr<void> joinedTicket = workers.acquire(file, joined.prepared(), joined.ahead(50ms));
    EXPECT_EQ(joined.waitFor(1), std::vector<std::string>{"opened 1000"});
    EXPECT_EQ(first.waitFor(1), std::vector<std::string>{"opened 1000"});

    // Released only after both requests were seen to have heard the opening and nothing more.
    finish.set_value();
    const std::vector<std::string> heard{"opened 1000", "soon", "prepared"};
    EXPECT_EQ(first.waitFor(3), heard);
    EXPECT_EQ(joined.waitFor(3), heard);
}

} // namespace
} // namespace quorvel
