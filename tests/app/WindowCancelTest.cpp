// The window's Cancel reaches the upload the way the terminal's Ctrl-C does: through the
// uploader's cancel, over the UI-thread adapter of the desktop program, and it ends the upload
// within moments in every phase, long before the wait of that phase would have.
#include "app/EngineNetwork.h"
#include "app/EngineServices.h"
#include "base/QuorvelError.h"
#include "core/AppModel.h"
#include "support/FakeMachine.h"
#include "support/FakeServices.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/StalledJobFilePool.h"
#include "support/TemporaryStore.h"
#include "transfer/PreparationListener.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <functional>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Phase = TransferProgress::Phase;
using testing::FakeMachine;
using testing::stalledPool;

qint64 milliseconds(UploadTimings::Duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

CncPacket packet(CncPacketType type, const QByteArray& payload = {})
{
    return CncPacket{type, payload};
}

TEST(WindowCancel, EndsTheUploadInEveryPhaseLongBeforeItsWait)
{
    const UploadTimings product;
    struct Case {
        const char* phase;
        // Brings the upload into the phase, playing the machine; false when it could not.
        std::function<bool(FakeMachine&, const std::atomic<bool>& preparing)> reach;
        bool stalledPreparation = false;
        bool neverAccepts = false;
        // Long enough to cancel in.
        bool longPause = false;
    };
    const auto accepted = [](FakeMachine& machine) {
        return machine.accept() && machine.readPacket() == packet(CncPacketType::controlMulti, "ftype");
    };
    const auto commanded = [accepted](FakeMachine& machine) {
        if (!accepted(machine)) {
            return false;
        }
        machine.send(packet(CncPacketType::statusResponse, "ftype=raw"));
        const auto command = machine.readPacket();
        return command && command->type == CncPacketType::fileStart;
    };
    const Case cases[] = {
        {"preparing the file",
            [](FakeMachine&, const std::atomic<bool>& preparing) {
                return QTest::qWaitFor([&] { return preparing.load(); }, 5000);
            },
            true},
        {"connecting to a machine that never accepts",
            [](FakeMachine&, const std::atomic<bool>&) {
                QTest::qWait(50);
                return true;
            },
            false, true},
        {"waiting for the capability answer",
            [accepted](FakeMachine& machine, const std::atomic<bool>&) { return accepted(machine); }},
        {"pausing after the command",
            [commanded](FakeMachine& machine, const std::atomic<bool>&) { return commanded(machine); }, false, false,
            true},
        {"waiting for a request",
            [commanded](FakeMachine& machine, const std::atomic<bool>&) {
                return commanded(machine) && machine.readPacket().has_value();
            }},
    };
    testing::JobFileFolder jobs;
    const JobFile file = jobs.write(QStringLiteral("part.nc"), QByteArray(20000, 'G'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // The product's waits.
        UploadTimings timings = product;
        if (c.longPause) {
            timings.commandPause = 5s;
        }
        FakeMachine machine(c.neverAccepts ? 0 : 8);
        if (c.neverAccepts) {
            machine.fillBacklog();
        }
        const auto preparing = std::make_shared<std::atomic<bool>>(false);
        const auto bridge = EngineBridge::make();
        const std::shared_ptr<JobFilePool> files
            = c.stalledPreparation ? stalledPool(preparing) : bridge->network().files();
        testing::TemporaryStore storeFile;
        const auto store = storeFile.open();
        testing::FakeServices services;
        EngineServices fakes = services.make();
        // The desktop program's uploader, as EngineServices makes it.
        fakes.uploader = EngineServices::bridgedUploader(bridge, files, std::make_shared<CapturingLogger>(), timings);
        AppModel model(std::move(fakes), std::make_unique<AppPersistence>(*store));
        model.selectMachine(machine.machine());
        model.chooseFile(file);
        QElapsedTimer sinceStart;
        sinceStart.start();
        model.upload(true);
        ASSERT_TRUE(c.reach(machine, *preparing));

        QElapsedTimer sinceCancel;
        sinceCancel.start();
        model.cancelUpload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isUploading(); }, 20000)) << "the upload did not end";

        // Not timed out nor failed: cancelled, before the connect or any other wait could end it.
        EXPECT_LT(sinceStart.elapsed(), milliseconds(timings.connectTimeout));
        EXPECT_LT(sinceCancel.elapsed(), milliseconds(timings.capabilityDeadline));
        EXPECT_EQ(model.uploadFailure(), std::nullopt);
        ASSERT_TRUE(model.progress());
        EXPECT_EQ(model.progress()->phase, Phase::cancelled);
    }
}

} // namespace
} // namespace quorvel
