/*
 * Runs the model with its real services against simulator processes, or a port that refuses, on
 * the loopback address. A test builds the model over a temporary store, gives it a machine and
 * files, and starts the work. The answers come back through the Qt event loop, so the tests wait
 * with qWaitFor on the model's state instead of expecting a result from the call. They then
 * compare that state with what the simulator received and with the records, read through a
 * separate AppPersistence.
 */
#include "app/EngineServices.h"
#include "core/AppModel.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"
#include "support/TemporaryStore.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel {
namespace {

using Phase = TransferProgress::Phase;
using testing::SimulatorProcess;

class AppModelSimulatorTest : public ::testing::Test {
protected:
    std::unique_ptr<AppModel> makeModel()
    {
        // Port 0: discovery runs of these tests hear no announcements meant for others.
        return std::make_unique<AppModel>(EngineServices::make(logger_, 0), std::make_unique<AppPersistence>(*store_));
    }

    JobFile job(const QString& name, const QByteArray& content)
    {
        QFile file(jobs_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return JobFile::fromLocation(QUrl::fromLocalFile(file.fileName()));
    }

    // A model uploading a long file to a slow simulator, the transfer under way.
    std::unique_ptr<AppModel> modelWithUploadUnderWay(const SimulatorProcess& simulator)
    {
        // The model is returned with its transfer still running, so the simulator passed in has to
        // outlive it.
        auto model = makeModel();
        model->addManualMachine(QStringLiteral("127.0.0.1"), simulator.port());
        model->chooseFile(job(QStringLiteral("long.nc"), gcode(20000)));
        model->upload(false);
        // An ASSERT cannot be used in a function that returns a value, so a timeout is only noted
        // here. Callers look at HasFailure() before they go on.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return model->progress() && model->progress()->phase == Phase::uploading; }, 10000));
        return model;
    }

    static QByteArray gcode(int lines)
    {
        QByteArray content;
        for (int i = 0; i < lines; ++i) {
            content += "G1 X" + QByteArray::number(i % 500) + " Y" + QByteArray::number(i % 321) + " F1200\n";
        }
        return content;
    }

    testing::TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    std::shared_ptr<CapturingLogger> logger_ = std::make_shared<CapturingLogger>();
    QTemporaryDir jobs_;
};

TEST_F(AppModelSimulatorTest, ChecksUploadsAndRecordsThroughTheRealServices)
{
    SimulatorProcess simulator;
    // Port 0 is no port a machine can be reached on, so the test ends here if the simulator has
    // none.
    ASSERT_NE(simulator.port(), 0);
    auto model = makeModel();

    model->addManualMachine(QStringLiteral("127.0.0.1"), simulator.port());
    // Adding the machine starts a connection check by itself; the status below is its result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isCheckingConnection(); }, 5000));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::connected);

    const QByteArray content = gcode(8000);
    const JobFile file = job(QStringLiteral("front panel.nc"), content);
    model->chooseFile(file);
    // Asks for the confirmation first, as a user would, whereas the other tests call upload()
    // directly.
    model->prepareUpload();
    ASSERT_TRUE(model->showConfirmation());
    EXPECT_FALSE(model->isRecentDuplicate());
    model->upload(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isUploading(); }, 20000));

    EXPECT_EQ(model->errorMessage(), std::nullopt);
    // A completed transfer shows as many bytes sent as the file holds.
    EXPECT_EQ(model->progress(), (TransferProgress{Phase::completed, file.size, file.size, 0}));
    EXPECT_EQ(simulator.received(QStringLiteral("front panel.nc")), content);

    // The model goes first, then the same file is opened as a new store, so the record is shown to
    // survive the model that wrote it.
    model.reset();
    const auto restartedStore = file_.open();
    const std::optional<QList<UploadRecord>> records = AppPersistence(*restartedStore).uploads();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1);
    // The machine's id is its address and port, which keeps two simulators on one address apart.
    EXPECT_EQ(records->first().machineID, QStringLiteral("127.0.0.1:%1").arg(simulator.port()));
    EXPECT_EQ(records->first().filePath, file.id());
    EXPECT_EQ(records->first().fileSize, content.size());
    // This model runs on the real clock, so the time is only required to lie within a minute of
    // now.
    EXPECT_LE(qAbs(records->first().uploadedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

TEST_F(AppModelSimulatorTest, OpenedFilesAreReadOnAFileWorkerAndChosenOnTheUIThread)
{
    auto model = makeModel();
    const JobFile a = job(QStringLiteral("a.nc"), gcode(10));
    const JobFile b = job(QStringLiteral("b.nc"), gcode(20));
    // The missing file stands between the two good ones, so the test also shows that a failed read
    // does not stop the ones after it.
    model->openFiles({a.url, QUrl::fromLocalFile(jobs_.filePath(QStringLiteral("gone.nc"))), b.url});
    // The answer comes through the event loop, never inside the call.
    EXPECT_TRUE(model->selectedFiles().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->selectedFiles().isEmpty(); }, 10000));
    EXPECT_EQ(model->selectedFiles(), (QList<JobFile>{a, b}));
    ASSERT_TRUE(model->errorMessage());
    // Only the start is compared, since the rest is the system's own wording.
    EXPECT_TRUE(model->errorMessage()->startsWith(QStringLiteral("Could not read \u201C\u2068gone.nc\u2069\u201D: ")));
}

TEST_F(AppModelSimulatorTest, SeveralFilesArriveOneAfterAnotherAndAFailureStopsTheRest)
{
    // The machine cancels any file after its second chunk: a short file arrives, a long one fails.
    SimulatorProcess simulator({QStringLiteral("--cancel-after"), QStringLiteral("2")});
    ASSERT_NE(simulator.port(), 0);
    auto model = makeModel();
    model->addManualMachine(QStringLiteral("127.0.0.1"), simulator.port());
    // A few hundred bytes each, small enough to arrive before the simulator's limit. The three
    // extensions differ, and all are accepted as job files.
    const QList<JobFile> short3{job(QStringLiteral("one.nc"), gcode(20)), job(QStringLiteral("two.cnc"), gcode(30)),
        job(QStringLiteral("three.gcode"), gcode(40))};
    model->chooseFiles(short3);
    model->upload(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isUploading(); }, 20000));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    for (const JobFile& file : short3) {
        // The id of a JobFile is its path, so the source can be read back and compared with what
        // the simulator received.
        QFile content(file.id());
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        EXPECT_EQ(simulator.received(file.fileName()), content.readAll()) << file.fileName().toStdString();
    }
    // Each file that arrives gets its own record, even though the three were sent as one batch.
    EXPECT_EQ(AppPersistence(*store_).uploads().value_or(QList<UploadRecord>{}).size(), 3);
    EXPECT_EQ(model->recentFiles().size(), 3);

    const QList<JobFile> withLong{job(QStringLiteral("before.nc"), gcode(20)),
        job(QStringLiteral("long.nc"), gcode(20000)), job(QStringLiteral("after.nc"), gcode(20))};
    model->chooseFiles(withLong);
    model->upload(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isUploading(); }, 20000));
    ASSERT_TRUE(model->uploadFailure());
    // The reason in the middle comes from the transfer, so only the model's own wording before and
    // after it is checked.
    EXPECT_TRUE(model->uploadFailure()->startsWith(QStringLiteral("\u201Clong.nc\u201D did not arrive: ")))
        << model->uploadFailure()->toStdString();
    EXPECT_TRUE(
        model->uploadFailure()->endsWith(QStringLiteral("Arrived (1 of 3): before.nc.\nNot sent (1): after.nc.")));
    EXPECT_FALSE(simulator.received(QStringLiteral("before.nc")).isEmpty());
    EXPECT_TRUE(simulator.received(QStringLiteral("after.nc")).isEmpty());
    // Three from the first batch and one for before.nc. The file that failed and the one never
    // sent leave no record.
    EXPECT_EQ(AppPersistence(*store_).uploads().value_or(QList<UploadRecord>{}).size(), 4);
}

TEST_F(AppModelSimulatorTest, TwoMachinesAtOnceEachEndOnItsOwn)
{
    // The first cancels after the second chunk; the second takes the whole file.
    SimulatorProcess failing({QStringLiteral("--cancel-after"), QStringLiteral("2")});
    SimulatorProcess taking;
    ASSERT_NE(failing.port(), 0);
    ASSERT_NE(taking.port(), 0);
    auto model = makeModel();
    // Both machines share an address and differ only by port, and the list still has to hold two
    // entries.
    model->addManualMachine(QStringLiteral("127.0.0.1"), failing.port());
    model->addManualMachine(QStringLiteral("127.0.0.1"), taking.port());
    ASSERT_EQ(model->machines().size(), 2);
    // Makes both listed machines destinations, whichever of them is selected.
    model->setDestinations(model->machines());
    const QByteArray content = gcode(20000);
    model->chooseFile(job(QStringLiteral("long.nc"), content));
    model->upload(false);
    ASSERT_EQ(model->transferCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isUploading(); }, 20000));

    EXPECT_EQ(taking.received(QStringLiteral("long.nc")), content);
    // Each transfer is recognised by its machine's port, so the check does not rely on the order
    // of the transfers.
    for (qsizetype index = 0; index < model->transferCount(); ++index) {
        const MachineTransfer& transfer = model->transfer(index);
        const bool failed = transfer.batch.machine().port == failing.port();
        EXPECT_EQ(transfer.end, failed ? MachineTransfer::End::failed : MachineTransfer::End::arrived) << index;
    }
    const QList<UploadRecord> records = AppPersistence(*store_).uploads().value_or(QList<UploadRecord>{});
    // Only the machine that took the whole file is recorded; the other one is still owed it, which
    // is why there is a rest to send.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.front().machineID, QStringLiteral("127.0.0.1:%1").arg(taking.port()));
    EXPECT_TRUE(model->hasRest());
}

TEST_F(AppModelSimulatorTest, AMachineThatRefusesTheUploadsConnectionShowsAsUnavailable)
{
    // Bound and held, never listening: the loopback answers every connect with a refusal.
    asio::io_context context;
    asio::ip::tcp::acceptor refusing(context);
    refusing.open(asio::ip::tcp::v4());
    // Port 0 lets the system pick a free port, which local_endpoint() reads back below. The
    // acceptor has to live until the end of the test, so that no other program can take the port
    // and answer.
    refusing.bind({asio::ip::address_v4::loopback(), 0});
    const Machine checkedEarlier{QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("127.0.0.1"),
        refusing.local_endpoint().port(), ConnectionStatus::connected};
    // Stored before the model is built, so the model starts with this machine selected and shown
    // as connected. It is then the upload that meets the refusal.
    AppPersistence(*store_).setSelectedMachine(checkedEarlier);
    auto model = makeModel();
    model->chooseFile(job(QStringLiteral("part.nc"), gcode(20)));

    model->upload(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isUploading(); }, 10000));
    // The new status has to reach both the selected machine and its entry in the list.
    EXPECT_EQ(model->selectedMachine()->status, ConnectionStatus::unavailable);
    EXPECT_EQ(model->machines().front().status, ConnectionStatus::unavailable);
    EXPECT_EQ(
        model->errorMessage(), QString::fromStdString(std::make_error_code(std::errc::connection_refused).message()));
}

TEST_F(AppModelSimulatorTest, UserCancelStopsTheTransfer)
{
    // The latency slows the simulator, so the long file is still on its way when the cancel comes.
    SimulatorProcess simulator({QStringLiteral("--latency"), QStringLiteral("20")});
    ASSERT_NE(simulator.port(), 0);
    auto model = modelWithUploadUnderWay(simulator);
    // Stops here if the helper timed out, since there would be no running transfer to cancel.
    ASSERT_FALSE(::testing::Test::HasFailure());

    model->cancelUpload();
    // Cancelling only asks; the model stays in its uploading state until the transfer has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isUploading(); }, 10000));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The upload was cancelled."));
    EXPECT_EQ(model->progress()->phase, Phase::cancelled);
    // No value at all, rather than an empty list: nothing was ever written to the records.
    EXPECT_EQ(AppPersistence(*store_).uploads(), std::nullopt);
}

TEST_F(AppModelSimulatorTest, GoingAwayDuringAnUploadStopsItQuietly)
{
    SimulatorProcess simulator({QStringLiteral("--latency"), QStringLiteral("20")});
    ASSERT_NE(simulator.port(), 0);
    auto model = modelWithUploadUnderWay(simulator);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // A discovery run is under way as well, so the model goes away with two kinds of work
    // unfinished.
    model->discover();

    model.reset(); // the network thread stops once the cancelled upload has wound down
    // The simulator must still hear of the cancellation, so the machine is told and not merely cut
    // off. The wait is limited to five seconds.
    EXPECT_TRUE(simulator.waitForPacket(QStringLiteral("fileCancel"), std::chrono::milliseconds(5000)));
    EXPECT_EQ(AppPersistence(*store_).uploads(), std::nullopt);
}

} // namespace
} // namespace quorvel
