// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "batch/BatchRunner.h"
#include "support/QtPrinters.h"
#include "values/UploadError.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Runs whole batches through runBatch on an io_context of the test's own thread, with FakeUploads
// in place of a real uploader. The runner starts the fake for one file after another; the fake
// reports progress and then returns or throws, and the fixture records the progress values, the
// end of each file and the final BatchEnd. Cancels go through the signal "stop", whose slot is
// bound to the spawned coroutine. The last test checks on its own which errors count as a cancel.
JobFile job(const char* name, qint64 size)
{
    // The path need not exist, since the fake uses only the file's name and size.
    return JobFile{QUrl::fromLocalFile(QStringLiteral("/home/maker/cam-out/") + QString::fromUtf8(name)), size, {}};
}

Machine mill()
{
    return Machine{
        QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("127.0.0.1"), 2222, ConnectionStatus::connected};
}

// An uploader without a machine: each file arrives after two progress values unless its name is
// given a failure, or is held until the upload is cancelled (UploadError::cancelled() then, as
// the engine ends).
class FakeUploads {
public:
    // Keyed by file name; the error is thrown after the second progress value, when half the file
    // counts as sent.
    std::map<QString, UploadError> failures;
    // Left empty, it holds no file, since no test file has an empty name.
    QString held;
    QStringList started;
    QStringList ended;

    UploadOne function()
    {
        // The file and the progress function are taken by value, so they live in this coroutine's
        // frame while send() works with references to them.
        return [this](JobFile file, Machine,
                   std::function<void(const TransferProgress&)> progress) -> asio::awaitable<void> {
            co_await send(file, progress);
        };
    }

private:
    asio::awaitable<void> send(const JobFile& file, const std::function<void(const TransferProgress&)>& progress)
    {
        const QString name = file.fileName();
        // Sent one after another: nothing else is under way.
        EXPECT_EQ(started.size(), ended.size()) << name.toStdString();
        started << name;
        const auto executor = co_await asio::this_coro::executor;
        progress(TransferProgress{TransferProgress::Phase::preparing, 0, file.size, 0});
        // Gives the io_context a turn between the progress values, so that posted handlers can run
        // in the middle of a file.
        co_await asio::post(executor, asio::use_awaitable);
        // Half the size: a failure of the 2000-byte second.nc after this leaves 1000 bytes sent.
        progress(TransferProgress{TransferProgress::Phase::uploading, file.size / 2, file.size, 10});
        std::exception_ptr error;
        if (name == held) {
            // Far longer than the 10 s a run may take, so only a cancel can end this wait within
            // the test.
            asio::steady_timer never(executor, std::chrono::hours(1));
            try {
                co_await never.async_wait(asio::use_awaitable);
            } catch (...) {
                // The aborted wait throws a system_error; it is kept as an upload error and thrown
                // only after the file has been noted as ended.
                error = std::make_exception_ptr(UploadError::cancelled());
            }
        } else if (const auto failure = failures.find(name); failure != failures.end()) {
            error = std::make_exception_ptr(failure->second);
        } else {
            co_await asio::post(executor, asio::use_awaitable);
            progress(TransferProgress{TransferProgress::Phase::completed, file.size, file.size, 0});
        }
        // Noted for failed and cancelled files too, so that the check at the start of send()
        // compares like with like.
        ended << name;
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

// One batch run to its end on an io_context of the test's thread, with what it reported.
class BatchRunnerTest : public ::testing::Test {
protected:
    const QList<JobFile> files{job("first.nc", 1000), job("second.nc", 2000), job("third.nc", 3000)};

    // Runs one batch per fixture: the io_context is not restarted, and the completion handler
    // refers to a local variable of this call. The functions in "extra" are called after the
    // fixture has recorded the same report.
    BatchEnd run(BatchReports extra = {})
    {
        std::optional<BatchEnd> end;
        BatchReports reports{[this, extra](const TransferProgress& progress) {
                                 progressValues << progress;
                                 if (extra.progress) {
                                     extra.progress(progress);
                                 }
                             },
            [this, extra](const BatchFileEnd& fileEnd) {
                fileEnds.push_back(fileEnd);
                if (extra.fileEnded) {
                    extra.fileEnded(fileEnd);
                }
            }};
        asio::co_spawn(context, runBatch(UploadBatch(files, mill()), uploads.function(), reports),
            asio::bind_cancellation_slot(stop.slot(), [&end](std::exception_ptr error, BatchEnd value) {
                // A failed or cancelled upload is expected inside BatchEnd, not as an exception
                // out of the coroutine.
                EXPECT_FALSE(error) << "the runner never throws";
                end = std::move(value);
            }));
        // Returns as soon as no work is left; the 10 s only bound a batch that hangs, and "end" is
        // then still empty.
        context.run_for(10s);
        EXPECT_TRUE(end.has_value()) << "not frozen";
        return end.value_or(BatchEnd{});
    }

    // A file that was cut short by a cancel carries an error as well and so also reads "failed".
    QStringList endedNames() const
    {
        QStringList names;
        for (const BatchFileEnd& fileEnd : fileEnds) {
            names << fileEnd.file.fileName() + (fileEnd.error ? QStringLiteral(" failed") : QString());
        }
        return names;
    }

    asio::io_context context;
    asio::cancellation_signal stop;
    FakeUploads uploads;
    QList<TransferProgress> progressValues;
    std::vector<BatchFileEnd> fileEnds;
};

TEST_F(BatchRunnerTest, SendsEveryFileInOrderAndReportsEachEndBeforeTheNextStarts)
{
    const BatchEnd end = run({.progress = {}, .fileEnded = [this](const BatchFileEnd& fileEnd) {
                                  // When the file with index 0 ends, one file has started; a count
                                  // of two would mean that the next had begun before the report.
                                  EXPECT_EQ(uploads.started.size(), fileEnd.index + 1)
                                      << "reported before the next file starts";
                              }});

    EXPECT_EQ(uploads.started, (QStringList{"first.nc", "second.nc", "third.nc"}));
    EXPECT_EQ(end.outcome.end, UploadOutcome::End::arrived);
    EXPECT_EQ(end.outcome.arrivedFiles, uploads.started);
    EXPECT_EQ(end.outcome.fileCount, 3);
    EXPECT_EQ(end.outcome.machineName, QStringLiteral("Mill 1"));
    // With nothing left unsent, the index is the number of files, one past the last.
    EXPECT_EQ(end.stoppedAt, 3);
    EXPECT_FALSE(end.error);
    ASSERT_EQ(fileEnds.size(), 3U);
    for (std::size_t index = 0; index < fileEnds.size(); ++index) {
        EXPECT_EQ(fileEnds[index].index, static_cast<qsizetype>(index));
        EXPECT_EQ(fileEnds[index].file, files[static_cast<qsizetype>(index)]);
        EXPECT_EQ(fileEnds[index].bytesSent, files[static_cast<qsizetype>(index)].size);
        EXPECT_GE(fileEnds[index].elapsed.count(), 0.0);
    }
    // Three values for each of the three files: preparing, uploading and completed.
    EXPECT_EQ(progressValues.size(), 9);
}

TEST_F(BatchRunnerTest, AFailureEndsTheBatchThereAndTheOutcomeNamesIt)
{
    uploads.failures.emplace(QStringLiteral("second.nc"), UploadError::rejected(QStringLiteral("Disk full.")));

    const BatchEnd end = run();

    EXPECT_EQ(uploads.started, (QStringList{"first.nc", "second.nc"})) << "nothing after the failure";
    EXPECT_EQ(endedNames(), (QStringList{"first.nc", "second.nc failed"}));
    EXPECT_EQ(fileEnds.back().bytesSent, 1000) << "what the machine had been sent of the 2000 bytes";
    EXPECT_EQ(end.outcome.end, UploadOutcome::End::failed);
    EXPECT_EQ(end.outcome.failedFile, QStringLiteral("second.nc"));
    EXPECT_EQ(end.outcome.errorText, QStringLiteral("The machine rejected the upload: Disk full."));
    EXPECT_EQ(end.outcome.arrivedFiles, QStringList{"first.nc"});
    EXPECT_EQ(end.stoppedAt, 1);
    // Two exception pointers are equal when they refer to the same exception object, so this asks
    // for the very error reported for the file, not a similar one.
    EXPECT_EQ(end.error, fileEnds.back().error);
}

TEST_F(BatchRunnerTest, ACancelCutsTheFileOnItsWayShortAndSendsNoMore)
{
    uploads.held = QStringLiteral("second.nc");
    // Once the held file is on its way.
    const BatchEnd end
        = run({.progress =
                   [this](const TransferProgress& progress) {
                       if (uploads.started.size() == 2 && progress.phase == TransferProgress::Phase::uploading) {
                           // Posted rather than emitted here, because this callback runs inside
                           // the upload. The handler gets its turn once the upload is waiting on
                           // its timer, so the cancel hits a wait under way.
                           asio::post(context, [this] { stop.emit(asio::cancellation_type::terminal); });
                       }
                   },
            .fileEnded = {}});

    EXPECT_EQ(endedNames(), (QStringList{"first.nc", "second.nc failed"}));
    EXPECT_TRUE(isCancelledUpload(fileEnds.back().error));
    EXPECT_EQ(end.outcome.end, UploadOutcome::End::cancelled);
    EXPECT_EQ(end.outcome.arrivedFiles, QStringList{"first.nc"});
    EXPECT_EQ(end.stoppedAt, 1);
    EXPECT_TRUE(isCancelledUpload(end.error));
}

TEST_F(BatchRunnerTest, ACancelBetweenTwoFilesKeepsTheNextOneFromStarting)
{
    const BatchEnd end = run({.progress = {}, .fileEnded = [this](const BatchFileEnd&) {
                                  if (uploads.started.size() == 1) {
                                      // Emitted directly, while no upload is waiting: the runner
                                      // has to notice the cancel itself before it starts
                                      // second.nc.
                                      stop.emit(asio::cancellation_type::terminal);
                                  }
                              }});

    EXPECT_EQ(uploads.started, QStringList{"first.nc"});
    EXPECT_EQ(end.outcome.end, UploadOutcome::End::cancelled);
    EXPECT_EQ(end.outcome.arrivedFiles, QStringList{"first.nc"});
    EXPECT_EQ(end.stoppedAt, 1) << "the first file that did not go";
    EXPECT_FALSE(end.error) << "no file was cut short";
}

// The two system_error cases have the same type and differ only in their code, so the type alone
// cannot decide. A null pointer, which means no error, is no cancel either.
TEST(CancelledUpload, IsTheUsersCancelOrAnEndedWaitAndNoOtherError)
{
    EXPECT_TRUE(isCancelledUpload(std::make_exception_ptr(UploadError::cancelled())));
    EXPECT_TRUE(isCancelledUpload(std::make_exception_ptr(CancellationError())));
    EXPECT_TRUE(isCancelledUpload(std::make_exception_ptr(std::system_error(asio::error::operation_aborted))));
    EXPECT_FALSE(isCancelledUpload(std::make_exception_ptr(UploadError::timedOut())));
    EXPECT_FALSE(isCancelledUpload(std::make_exception_ptr(std::system_error(asio::error::connection_refused))));
    EXPECT_FALSE(isCancelledUpload(nullptr));
}

} // namespace
} // namespace quorvel
