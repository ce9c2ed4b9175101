/*
 * Checks the two pieces that stand between the engine's thread and the UI. UIThreadService wraps a
 * fake uploader and must bring callbacks made on another thread over to the UI thread;
 * EngineNetwork must wait, when destroyed, for operations that still hold a token, but not
 * forever. The fake uploader notes its uploads in the shared ServiceLog, through which a test
 * calls their callbacks as the engine would and sees cancels arrive.
 */
#include "app/EngineNetwork.h"
#include "app/UIThreadService.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"

#include "base/QuorvelError.h"

#include "values/UploadError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <thread>

namespace quorvel {
namespace {

using namespace testing;
using Phase = TransferProgress::Phase;

// Calls f on a thread of its own, as the engine's network thread would, and waits for it.
template <typename F> void onOtherThread(F f)
{
    // After join() the callbacks have been called, so f may use the caller's locals. What they
    // queued for the UI thread is still undelivered until the event loop runs.
    std::thread(std::move(f)).join();
}

bool onUIThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

Machine machine(int n)
{
    return Machine{QStringLiteral("M%1").arg(n), std::nullopt, QStringLiteral("10.0.0.%1").arg(n), 2222,
        ConnectionStatus::discovered};
}

// Stands for the network thread; keeps every token it handed out in view.
class RecordingLifetime final : public EngineLifetime {
public:
    std::shared_ptr<void> operationToken() override
    {
        auto token = std::make_shared<int>(0);
        tokens.push_back(token);
        return token;
    }
    // Held weakly, so the list shows whether a token is still out without keeping it alive itself.
    std::vector<std::weak_ptr<int>> tokens;
};

class UIThreadAdapterTest : public ::testing::Test {
protected:
    std::shared_ptr<ServiceLog> log_ = std::make_shared<ServiceLog>();
    std::shared_ptr<RecordingLifetime> network_ = std::make_shared<RecordingLifetime>();
};

TEST_F(UIThreadAdapterTest, HandleKeepsTheNetworkThreadUntilItIsGone)
{
    const std::weak_ptr<RecordingLifetime> network = network_;
    auto uploader = std::make_shared<UIThreadService<FileUploading>>(std::make_shared<FakeUploader>(log_), network_);
    // Gives up the fixture's own reference, so that only the uploader and later the handle can
    // keep the network alive.
    network_.reset();
    TaskHandlePtr handle = uploader->upload(
        JobFile{}, machine(1), [](const TransferProgress&) {}, [](const std::exception_ptr&) {});
    // From here on the handle alone must hold the network, and the upload must go on. Dropping the
    // handle then cancels the upload and lets the network go.
    uploader.reset();
    EXPECT_FALSE(network.expired());
    EXPECT_FALSE(log_->uploads[0]->cancelled);
    handle.reset();
    EXPECT_TRUE(network.expired());
    EXPECT_TRUE(log_->uploads[0]->cancelled);
}

TEST_F(UIThreadAdapterTest, UploadProgressAndEndArriveOnTheUIThreadAndCancelReachesTheEngine)
{
    UIThreadService<FileUploading> uploader(std::make_shared<FakeUploader>(log_), network_);
    QList<TransferProgress> progress;
    std::optional<QString> endText;
    bool allOnUIThread = true;
    // Kept until the test ends, because dropping the handle cancels the upload.
    const TaskHandlePtr handle = uploader.upload(
        JobFile{}, machine(1),
        [&](const TransferProgress& p) {
            allOnUIThread = allOnUIThread && onUIThread();
            progress.append(p);
        },
        [&](const std::exception_ptr& error) {
            allOnUIThread = allOnUIThread && onUIThread();
            // Success gives an empty string, which still differs from the empty optional that
            // means no end yet.
            endText = error ? describeError(error) : QString();
        });
    onOtherThread([&] { uploader.cancel(); });
    const FakeUpload& upload = *log_->uploads[0];
    EXPECT_EQ(upload.userCancels, 1);

    onOtherThread([&] {
        upload.onProgress({Phase::preparing, 0, 10, 0});
        upload.onProgress({Phase::uploading, 8, 10, 80});
        upload.onEnd(std::make_exception_ptr(UploadError::cancelled()));
    });
    // Waits only for the end: the progress was reported before it and must have been delivered by
    // then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return endText.has_value(); }, 2000));
    EXPECT_EQ(progress, (QList<TransferProgress>{{Phase::preparing, 0, 10, 0}, {Phase::uploading, 8, 10, 80}}));
    EXPECT_EQ(endText, QStringLiteral("The upload was cancelled."));
    EXPECT_TRUE(allOnUIThread);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(EngineNetwork, GoingAwayLetsRunningOperationsEndFirst)
{
    std::atomic<bool> ended = false;
    {
        EngineNetwork network;
        auto timer = std::make_shared<asio::steady_timer>(network.context(), std::chrono::milliseconds(30));
        // The handler holds the timer, which must live until it fires, and the token, which marks
        // the operation as running. Both go with the handler after about 30 ms, and the network's
        // destructor must have waited that long for `ended` to be true.
        timer->async_wait([timer, token = network.operationToken(), &ended](const std::error_code&) { ended = true; });
    }
    EXPECT_TRUE(ended);
}

TEST(EngineNetwork, AnOperationThatNeverEndsDelaysTheStopOnlyBriefly)
{
    std::shared_ptr<void> stuck;
    {
        // The token outlives the block, so waiting for it without a limit would hang the test; the
        // 200 ms given here bound the wait.
        EngineNetwork network(std::chrono::milliseconds(200));
        stuck = network.operationToken();
    }
    stuck.reset(); // after the network is gone: harmless
}

} // namespace
} // namespace quorvel
