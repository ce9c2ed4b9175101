// The desktop program's inspector over a real EngineBridge: it reads real files on its worker,
// a cancel stops a reading under way, and a reading that does not end holds up no upload.
#include "app/EngineNetwork.h"
#include "app/EngineServices.h"
#include "base/QuorvelError.h"
#include "gcode/GcodeReader.h"
#include "support/FakeMachine.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "transfer/JobFileInspector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using testing::FakeMachine;
using testing::JobFileFolder;

// What one inspection told, on which thread.
struct Told {
    std::optional<JobInspection> inspection;
    std::optional<std::exception_ptr> end;
    bool allOnUIThread = true;

    TaskHandlePtr start(JobFileInspecting& inspector, const JobFile& file)
    {
        const auto onUIThread = [this] {
            allOnUIThread = allOnUIThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        return inspector.inspect(
            file,
            [this, onUIThread](const JobInspection& read) {
                onUIThread();
                inspection = read;
            },
            [this, onUIThread](const std::exception_ptr& error) {
                onUIThread();
                end = error;
            });
    }
};

// A job file whose bytes the test writes while the inspector reads them, so that a reading lasts
// as long as the test likes: the writer learns (EPIPE) when the reader has closed the file.
class WrittenJobFile {
public:
    WrittenJobFile(const JobFileFolder& folder, const QString& name) : path_(folder.filePath(name))
    {
        EXPECT_EQ(mkfifo(QFile::encodeName(path_).constData(), 0600), 0);
        // A closed reader fails the write instead of ending the test.
        std::signal(SIGPIPE, SIG_IGN);
    }
    WrittenJobFile(const WrittenJobFile&) = delete;
    WrittenJobFile& operator=(const WrittenJobFile&) = delete;
    // A reader waiting to open the file, or yet to come, finds its end at once.
    ~WrittenJobFile()
    {
        stopWriting();
        const QByteArray path = QFile::encodeName(path_);
        const int unblocking = ::open(path.constData(), O_RDWR | O_NONBLOCK);
        ::unlink(path.constData());
        QFile(path_).open(QIODevice::WriteOnly);
        ::close(unblocking);
    }

    [[nodiscard]] JobFile file() const { return JobFile{QUrl::fromLocalFile(path_), 0, std::nullopt}; }

    // Whether a reader has opened the file; from then on the test writes it.
    [[nodiscard]] bool hasReader()
    {
        writer_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        return writer_ >= 0;
    }
    [[nodiscard]] bool waitForReader()
    {
        return QTest::qWaitFor([this] { return hasReader(); }, 10000);
    }

    // False once the reader is gone; fails the test when it neither reads nor goes.
    [[nodiscard]] bool write(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            pollfd ready{writer_, POLLOUT, 0};
            if (::poll(&ready, 1, 10000) != 1) {
                ADD_FAILURE() << "the reader neither reads nor closes the file";
                return false;
            }
            const ssize_t wrote = ::write(writer_, bytes.constData() + done, size_t(bytes.size() - done));
            if (wrote < 0 && errno == EPIPE) {
                return false;
            }
            if (wrote > 0) {
                done += wrote;
            }
        }
        return true;
    }

    // The end of the file, for a reader still at it.
    void stopWriting()
    {
        if (writer_ >= 0) {
            ::close(writer_);
            writer_ = -1;
        }
    }

private:
    QString path_;
    int writer_ = -1;
};

QByteArray cuttingLines(int count)
{
    QByteArray lines;
    for (int line = 0; line < count; ++line) {
        lines += "G1 X" + QByteArray::number(line % 100) + " Y5 F600\n";
    }
    return lines;
}

TEST(BridgedInspector, DeliversARealFilesInspectionOnTheUIThreadThenItsEnd)
{
    const JobFileFolder folder;
    const QByteArray bytes = "(Bench Router post)\nG21 G90\nG0 X0 Y0 Z5\nG1 Z-1 F300\nG1 X10 Y5 F600\nM30\n";
    const JobFile job = folder.write(QStringLiteral("face.nc"), bytes);
    const JobFile gone{QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.nc"))), 10, std::nullopt};
    const auto inspector = EngineServices::bridgedInspector(EngineBridge::make());

    Told read;
    Told missing;
    const TaskHandlePtr reading = read.start(*inspector, job);
    const TaskHandlePtr failing = missing.start(*inspector, gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.end && missing.end; }, 10000));

    EXPECT_EQ(*read.end, nullptr);
    ASSERT_TRUE(read.inspection);
    EXPECT_EQ(*read.inspection, GcodeReader::read(bytes)) << "as the bytes read in one go";
    ASSERT_TRUE(read.inspection->isGcode());
    const JobSummary& summary = *read.inspection->summary;
    EXPECT_EQ(summary.lineCount, 6);
    EXPECT_EQ(summary.lowestZ, -1);
    EXPECT_EQ(summary.largestFeed, 600);
    EXPECT_EQ(summary.firstComments, QStringList{QStringLiteral("Bench Router post")});
    EXPECT_TRUE(read.allOnUIThread);

    EXPECT_FALSE(missing.inspection);
    EXPECT_FALSE(describeError(*missing.end).isEmpty());
    EXPECT_FALSE(isCancellation(*missing.end));
}

TEST(BridgedInspector, CancellingStopsAReadingUnderWay)
{
    const JobFileFolder folder;
    WrittenJobFile written(folder, QStringLiteral("long.nc"));
    const auto inspector = EngineServices::bridgedInspector(EngineBridge::make());
    Told told;
    const TaskHandlePtr reading = told.start(*inspector, written.file());
    ASSERT_TRUE(written.waitForReader());
    const QByteArray piece = cuttingLines(20000);
    ASSERT_TRUE(written.write(piece));

    reading->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.end.has_value(); }, 10000));
    EXPECT_TRUE(isCancellation(*told.end));
    EXPECT_FALSE(told.inspection);

    // The reader takes at most the piece it was reading, then closes the file.
    qint64 writtenSince = 0;
    while (written.write(piece)) {
        writtenSince += piece.size();
        ASSERT_LT(writtenSince, 64 * JobFileInspector::pieceSize) << "still reading after the cancel";
    }
}

TEST(BridgedInspector, AnUploadStartsAtOnceWhileReadingsHangOnTheirFiles)
{
    const JobFileFolder folder;
    const JobFile job = folder.write(QStringLiteral("face.nc"), cuttingLines(100));
    const auto bridge = EngineBridge::make();
    const auto inspector = EngineServices::bridgedInspector(bridge);
    const auto uploader = EngineServices::bridgedUploader(
        bridge, bridge->network().files(), std::make_shared<CapturingLogger>(), UploadTimings{});

    // More readings than the uploads' file workers, none of which ends until the test says so.
    std::vector<std::unique_ptr<WrittenJobFile>> hanging;
    std::vector<Told> told(JobFilePool::defaultSettings().threads + 1);
    std::vector<TaskHandlePtr> readings;
    for (Told& each : told) {
        hanging.push_back(
            std::make_unique<WrittenJobFile>(folder, QStringLiteral("hanging %1.nc").arg(qsizetype(hanging.size()))));
        readings.push_back(each.start(*inspector, hanging.back()->file()));
    }
    // The network threads hand the readings to the worker in an order of their own.
    WrittenJobFile* read = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto found
                = std::find_if(hanging.begin(), hanging.end(), [](auto& each) { return each->hasReader(); });
            read = found == hanging.end() ? nullptr : found->get();
            return read != nullptr;
        },
        10000));

    FakeMachine machine;
    const TaskHandlePtr upload = uploader->upload(UploadBatch({job}, machine.machine()),
        BatchReports{[](const TransferProgress&) {}, [](const BatchFileEnd&) {}}, [](const BatchEnd&) {});
    EXPECT_TRUE(machine.accept()) << "the upload waited for the readings";
    EXPECT_TRUE(machine.readPacket()) << "nor did it ask the machine anything";

    // Every reading told its stop before the one being read ends, so no other is opened.
    for (std::size_t index = 0; index < told.size(); ++index) {
        readings[index]->cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told[index].end.has_value(); }, 10000));
    }
    read->stopWriting();
}

} // namespace
} // namespace quorvel
