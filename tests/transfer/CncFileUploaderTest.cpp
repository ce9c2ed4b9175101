/*
 * Drives a CncFileUploader against a fake machine on the loopback and checks both ends of the
 * conversation: the packets the machine gets, and the progress, end and log lines the consumer
 * gets. A Scenario ties one uploader to one machine. The test thread plays the machine packet by
 * packet while the upload runs on a network thread, and the Recorder carries callbacks back under
 * a lock. A test starts the upload, plays the handshake (query, command, digest), answers with
 * requests, waits for the end and only then looks at what was recorded. Most expected times rest
 * on the shortened waits of fastTimings.
 */
#include "transfer/CncFileUploader.h"
#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "link/NetworkThread.h"
#include "protocol/CncPacketError.h"
#include "support/FakeMachine.h"
#include "support/HeldPort.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/SpawnedOperation.h"
#include "support/StalledJobFilePool.h"
#include "transfer/PreparationListener.h"
#include "values/ConnectionFailure.h"
#include "values/JobFileError.h"
#include "values/UploadError.h"

#include <asio/ip/udp.hpp>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::stalledPool;
using Clock = std::chrono::steady_clock;
using Phase = TransferProgress::Phase;

// A tenth of every wait of the product, the least a test may take.
UploadTimings fastTimings()
{
    const UploadTimings product;
    UploadTimings timings;
    // Each pair holds a pointer to the field to fill and the product's value for it, so the loop
    // can write through the pointer. A wait left out of this list keeps its full default length,
    // and tests that run into it become ten times slower.
    for (const auto& [shrunk, real] : {std::pair{&timings.connectTimeout, product.connectTimeout},
             std::pair{&timings.capabilityDeadline, product.capabilityDeadline},
             std::pair{&timings.capabilityPacketWait, product.capabilityPacketWait},
             std::pair{&timings.commandPause, product.commandPause}, std::pair{&timings.packetWait, product.packetWait},
             std::pair{&timings.verifyWaitPerMiB, product.verifyWaitPerMiB},
             std::pair{&timings.cancelSendWait, product.cancelSendWait},
             std::pair{&timings.progressSpacing, product.progressSpacing}}) {
        *shrunk = real / 10;
    }
    return timings;
}

// Test contents in which a wrong chunk shows. The pattern repeats every 241 bytes, and 8192 is no
// multiple of 241 (it leaves 239), so neighbouring chunks start at different points: chunk 1
// begins with 0, chunk 2 with 239 * 13 % 241 = 215. A text of equal chunks would let a mixed-up
// order pass.
QByteArray numbered(qsizetype size)
{
    // The bytes start out undefined, which is fine only because the loop below writes every one of
    // them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype index = 0; index < size; ++index) {
        bytes[index] = char(index * 13 % 241);
    }
    return bytes;
}

CncPacket packet(CncPacketType type, const QByteArray& payload = {})
{
    return CncPacket{type, payload};
}

// A machine's request for one chunk, counted from 1. The number travels as four bytes, highest
// first, and each cast keeps the low eight bits of the shifted value: 6000 (0x1770) becomes 00 00
// 17 70.
CncPacket chunkRequest(quint32 number)
{
    QByteArray payload(4, '\0');
    payload[0] = char(number >> 24);
    payload[1] = char(number >> 16);
    payload[2] = char(number >> 8);
    payload[3] = char(number);
    return packet(CncPacketType::fileData, payload);
}

// What one upload told its consumer, in order, with the moment each value arrived.
class Recorder {
public:
    // The returned function keeps a bare pointer to this recorder, so the recorder must outlive
    // the upload that calls it. Value and arrival time are added under one lock, which keeps the
    // two lists the same length, with equal indexes belonging together.
    std::function<void(const TransferProgress&)> onProgress()
    {
        return [this](const TransferProgress& value) {
            const std::scoped_lock guard(mutex_);
            progress_.push_back(value);
            arrivals_.push_back(Clock::now());
            changed_.notify_all();
        };
    }

    std::function<void(std::exception_ptr)> onEnd()
    {
        return [this](std::exception_ptr error) {
            const std::scoped_lock guard(mutex_);
            // Ends are counted rather than flagged, so that a second end is noticed: waitForEnd
            // expects at most one, and the detach test expects none.
            ++ends_;
            end_ = std::move(error);
            changed_.notify_all();
        };
    }

    // The error the upload ended with (nullptr for success); fails the test when it did not end.
    std::exception_ptr waitForEnd(std::chrono::milliseconds timeout = 3000ms)
    {
        std::unique_lock guard(mutex_);
        // The predicate is checked before the first wait, so an end that came earlier is not
        // missed. On a time-out the method returns nullptr, which reads like success, but the
        // failed expectation has already marked the test.
        EXPECT_TRUE(changed_.wait_for(guard, timeout, [this] { return ends_ > 0; })) << "the upload did not end";
        EXPECT_LE(ends_, 1);
        return end_;
    }

    // Fails the test when no progress value reports `bytes` sent within the time-out.
    void waitUntilSent(qint64 bytes, std::chrono::milliseconds timeout = 3000ms)
    {
        std::unique_lock guard(mutex_);
        // Looks at the latest value only, not at the highest so far. That matters after a repeated
        // layout request, which takes the reported count back to 0.
        EXPECT_TRUE(changed_.wait_for(
            guard, timeout, [&] { return !progress_.empty() && progress_.back().bytesSent >= bytes; }))
            << "no progress reached " << bytes << " bytes";
    }

    // Returns a copy, so a test can walk through it without the lock while callbacks may still
    // come. The copies of progress and arrivals are taken under separate locks, so compare them by
    // index only once the upload has ended.
    std::vector<TransferProgress> progress() const
    {
        const std::scoped_lock guard(mutex_);
        return progress_;
    }

    std::vector<Clock::time_point> arrivals() const
    {
        const std::scoped_lock guard(mutex_);
        return arrivals_;
    }

    int ends() const
    {
        const std::scoped_lock guard(mutex_);
        return ends_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TransferProgress> progress_;
    std::vector<Clock::time_point> arrivals_;
    std::exception_ptr end_;
    int ends_ = 0;
};

// One upload against one fake machine.
class Scenario {
public:
    // backlog 0 (and machine.fillBacklog()) for a machine that never accepts.
    Scenario(asio::io_context& context, UploadTimings timings = fastTimings(),
        std::shared_ptr<JobFilePool> files = std::make_shared<JobFilePool>(), int backlog = 8)
        : machine(backlog),
          uploader(std::make_unique<CncFileUploader>(std::move(files), logger, timings)),
          operation(context)
    { }

    void start(const JobFile& file) { start(file, machine.machine()); }

    void start(const JobFile& file, const Machine& to)
    {
        // Both callbacks pass through operation.guarded, the same object that later cancels or
        // detaches. The test that detaches relies on this: after it neither progress nor an end
        // may reach the recorder.
        operation.start(
            uploader->upload(file, to, operation.guarded(recorder.onProgress())), operation.guarded(recorder.onEnd()));
    }

    // Accepts the connection, answers the capability query when given a text, and reads the
    // upload command and the digest.
    void handshake(const std::optional<QByteArray>& capabilityAnswer = QByteArray("ftype = raw\n"))
    {
        // An ASSERT here leaves only this helper, not the test that called it; the test runs on
        // with command and digest possibly empty. The order of the reads is part of what is
        // checked: query, then command, then digest.
        ASSERT_TRUE(machine.accept());
        ASSERT_EQ(machine.readPacket(), packet(CncPacketType::controlMulti, "ftype"));
        // With std::nullopt the query stays unanswered, and the command read below arrives only
        // after the uploader has given up waiting for the file type.
        if (capabilityAnswer) {
            machine.send(packet(CncPacketType::statusResponse, *capabilityAnswer));
        }
        command = machine.readPacket();
        digest = machine.readPacket();
        ASSERT_TRUE(command && digest);
        ASSERT_EQ(command->type, CncPacketType::fileStart);
    }

    // Plays one request and its reply: waits for the pace, sends, then reads exactly one packet.
    // It suits only requests that get one reply. Messages without a reply, such as normalInfo or
    // fileEnd, must go through machine.send, or the read here would wait in vain or take a later
    // packet.
    CncPacket answer(const CncPacket& request)
    {
        std::this_thread::sleep_for(pace);
        machine.send(request);
        const auto reply = machine.readPacket();
        EXPECT_TRUE(reply) << "no answer to request of type " << int(request.type);
        // An ASSERT cannot be used in a function that returns a value, so a lost reply is recorded
        // above and a fileEnd packet with no payload stands in for it, which lets the caller go on
        // without reading an empty optional.
        return reply.value_or(packet(CncPacketType::fileEnd));
    }

    // What the machine still receives once the upload ended, up to the connection's close.
    std::vector<CncPacket> packetsUntilClosed()
    {
        bool closed = false;
        auto packets = machine.readUntilClosed(closed);
        EXPECT_TRUE(closed) << "the connection was not closed";
        return packets;
    }

    // Checks the category of every entry, also of those at other levels, so each call covers the
    // whole log up to that moment.
    std::vector<QString> logLines(LogLevel level) const
    {
        std::vector<QString> lines;
        for (const LogEntry& entry : logger->entries()) {
            EXPECT_EQ(entry.category, "upload");
            if (entry.level == level) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }

    // The order of these members matters. The logger is initialised before the uploader whose
    // constructor takes it, although the initialiser list does not mention it. In destruction the
    // operation goes before the uploader and the recorder, so the recorder its callbacks point to
    // still exists at that time.
    FakeMachine machine;
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    Recorder recorder;
    std::unique_ptr<CncFileUploader> uploader;
    testing::SpawnedOperation operation;
    // Before each request the machine waits this long: beyond the progress spacing, every
    // answer yields a value.
    std::chrono::milliseconds pace{0};
    std::optional<CncPacket> command;
    std::optional<CncPacket> digest;
};

// Polls a flag that another thread sets, sleeping 1 ms between looks. The flag is read before the
// clock, so one that is already set counts even with a time-out of zero.
bool becomesTrue(const std::atomic<bool>& flag, std::chrono::milliseconds timeout = 2000ms)
{
    const auto deadline = Clock::now() + timeout;
    while (!flag.load()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The two usual expectations for packetsUntilClosed: the uploader told the machine to drop the
// transfer before it closed the connection, or it closed without another word.
const std::vector<CncPacket> justFileCancel{packet(CncPacketType::fileCancel)};
const std::vector<CncPacket> nothing;

// Each test takes a context from network for its scenarios. Scenarios are locals of the test body,
// so they are gone before the fixture's threads and folder are.
class CncFileUploaderTest : public ::testing::Test {
protected:
    JobFile jobFile(const QString& name, const QByteArray& contents) { return directory.write(name, contents); }

    testing::JobFileFolder directory;
    // Several threads, as in the programs: each upload keeps to its own strand.
    NetworkThread network{4};
};

// Goes through a complete transfer in an order a simple sender would not expect: layout asked
// twice, a chunk asked twice, a retry, and chunk 3 before chunk 2. 20000 bytes make two chunks of
// 8192 and a last one of 3616.
TEST_F(CncFileUploaderTest, UploadsTheWholeFileAsTheMachineAsksForIt)
{
    const QByteArray contents = numbered(20000);
    const JobFile file = jobFile("my part!.nc", contents);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(contents, QCryptographicHash::Md5).toHex());
    Scenario s(network.nextContext());
    // Twice the spacing between progress values, so that no value is held back and the exact list
    // of byte counts below can be expected.
    s.pace = 2 * std::chrono::duration_cast<std::chrono::milliseconds>(fastTimings().progressSpacing);
    // A cancel before the upload began belongs to no upload.
    s.operation.cancel();
    s.start(file);
    s.handshake();
    // The job file may go away once the upload began: it is read through the descriptor opened first.
    QFile::remove(file.url.toLocalFile());

    // The command carries the name with its space written as byte 1 and its exclamation mark as
    // byte 4, while the log line further down shows the name as the user knows it.
    EXPECT_EQ(*s.command, packet(CncPacketType::fileStart, "upload /sd/gcodes/my\x01part\x04.nc\n"));
    EXPECT_EQ(*s.digest, packet(CncPacketType::fileMD5, md5.toLatin1()));
    // The layout reply is the chunk count in four bytes and the chunk size in two, highest byte
    // first: 3 chunks of 0x2000 = 8192 bytes.
    EXPECT_EQ(s.answer(packet(CncPacketType::fileView)),
        packet(CncPacketType::fileView, QByteArray::fromHex("000000032000")));
    // The comparison skips the first four payload bytes and looks at the file data after them.
    EXPECT_EQ(s.answer(chunkRequest(1)).payload.mid(4), contents.left(8192));
    EXPECT_EQ(s.answer(packet(CncPacketType::fileView)).type, CncPacketType::fileView);
    EXPECT_EQ(s.answer(chunkRequest(1)).payload.mid(4), contents.left(8192));
    EXPECT_EQ(s.answer(packet(CncPacketType::fileRetry)).payload.mid(4), contents.left(8192));
    // Sent without reading a reply, since the upload answers a message with nothing. The next
    // packet read is therefore already chunk 3. The message also turns up in the debug log with
    // its outer spaces and line end removed.
    s.machine.send(packet(CncPacketType::normalInfo, "  busy writing\r\n"));
    // The last chunk carries only what is left of the file, 20000 - 16384 = 3616 bytes, and is not
    // filled up to 8192.
    EXPECT_EQ(s.answer(chunkRequest(3)).payload.mid(4), contents.mid(16384));
    EXPECT_EQ(s.answer(chunkRequest(2)).payload.mid(4), contents.mid(8192, 8192));
    s.machine.send(packet(CncPacketType::fileEnd));

    EXPECT_EQ(s.recorder.waitForEnd(), nullptr);
    EXPECT_EQ(s.packetsUntilClosed(), nothing);

    std::vector<qint64> sent;
    for (const TransferProgress& value : s.recorder.progress()) {
        EXPECT_EQ(value.totalBytes, 20000);
        // Values of other phases are left out here, so the list holds only what was reported while
        // uploading. After chunk 3 the count is 20000 and not 3 * 8192 = 24576: it is capped at
        // the file size, and the later chunk 2 does not lower it.
        if (value.phase == Phase::uploading) {
            sent.push_back(value.bytesSent);
        }
    }
    // Layout, chunk 1, layout, chunk 1, retry, chunk 3, chunk 2: whole chunks up to the highest.
    EXPECT_EQ(sent, (std::vector<qint64>{0, 8192, 0, 8192, 8192, 20000, 20000}));
    const auto progress = s.recorder.progress();
    EXPECT_EQ(progress.front(), (TransferProgress{Phase::preparing, 0, 20000, 0}));
    EXPECT_EQ(progress.back(), (TransferProgress{Phase::completed, 20000, 20000, 0}));

    EXPECT_EQ(s.logLines(LogLevel::info),
        (std::vector<QString>{QStringLiteral("Connecting to 127.0.0.1:%1").arg(s.machine.port()),
            "Machine reports ftype = raw; sending uncompressed",
            "Uploading 20000 bytes to /sd/gcodes/my part!.nc in 3 chunks, md5 " + md5,
            "Machine reported the end of the file after 20000 bytes"}));
    EXPECT_EQ(s.logLines(LogLevel::debug), std::vector<QString>{"Machine: busy writing"});
    EXPECT_EQ(s.logLines(LogLevel::error), std::vector<QString>{});
}

// Two clocks limit the wait for the file type: one for each packet and one for the whole query. A
// silent machine runs into the first after 100 ms. A chatty one starts the first anew with each
// packet, so only the overall 200 ms can end the wait. In both cases the upload goes on
// uncompressed.
TEST_F(CncFileUploaderTest, MachineThatReportsNoFileTypeIsGivenUpOnAndTheUploadGoesOn)
{
    struct Case {
        const char* behaviour;
        int chatter; // packets without a file type, 5 ms apart, well within the per-packet wait
        // The uploader's clock starts when the query is written, a moment before the machine
        // reads it here, so the bounds leave room for that delivery on a loaded machine.
        std::chrono::milliseconds leastDelay;
    };
    for (const Case& c : {Case{"silent", 0, 75ms}, Case{"chatty", 60, 175ms}}) {
        SCOPED_TRACE(c.behaviour);
        UploadTimings timings = fastTimings();
        timings.capabilityPacketWait = 100ms;
        timings.capabilityDeadline = 200ms;
        Scenario s(network.nextContext(), timings);
        s.start(jobFile("a.nc", "G0 X1\n"));
        ASSERT_TRUE(s.machine.accept());
        ASSERT_EQ(s.machine.readPacket(), packet(CncPacketType::controlMulti, "ftype"));
        const auto queried = Clock::now();
        // 60 packets 5 ms apart last at least 300 ms, longer than the 200 ms deadline, so the
        // deadline passes while the machine is still talking.
        for (int index = 0; index < c.chatter; ++index) {
            s.machine.send(packet(CncPacketType::statusResponse, "<Idle|MPos:0,0,0>"));
            std::this_thread::sleep_for(5ms);
        }
        const auto command = s.machine.readPacket();
        ASSERT_TRUE(command);
        EXPECT_EQ(command->type, CncPacketType::fileStart);
        EXPECT_GE(Clock::now() - queried, c.leastDelay);
        ASSERT_TRUE(s.machine.readPacket()); // the digest
        (void)s.answer(chunkRequest(1));
        s.machine.send(packet(CncPacketType::fileEnd));
        EXPECT_EQ(s.recorder.waitForEnd(), nullptr);
        // The first info line is the one about connecting, so the outcome of the query is the
        // second.
        EXPECT_EQ(s.logLines(LogLevel::info).at(1), "Machine did not report ftype; sending uncompressed");
    }
}

TEST_F(CncFileUploaderTest, UnusableNameIsRefusedAfterTheCapabilityQueryAndNothingMoreIsSent)
{
    Scenario s(network.nextContext());
    s.start(jobFile("a\\b.nc", "G0 X1\n"));
    ASSERT_TRUE(s.machine.accept());
    ASSERT_EQ(s.machine.readPacket(), packet(CncPacketType::controlMulti, "ftype"));
    s.machine.send(packet(CncPacketType::statusResponse, "ftype=raw"));

    // The name is turned down only once the command would be built, when the connection is already
    // open. No transfer has started on the machine by then, so the connection closes without a
    // fileCancel.
    EXPECT_EQ(
        caught<UploadError>(s.recorder.waitForEnd()), UploadError::rejected("The filename contains a path separator."));
    EXPECT_EQ(s.packetsUntilClosed(), nothing);
}

TEST_F(CncFileUploaderTest, JobFileThatCannotBeSentFailsBeforeAnyConnection)
{
    {
        Scenario s(network.nextContext());
        s.start(jobFile("empty.nc", ""));
        EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd()), UploadError::rejected("empty.nc is empty."));
        EXPECT_FALSE(s.machine.accept(50ms));
        // An empty file is refused before even the first preparing value, so the consumer sees
        // nothing but the end.
        EXPECT_TRUE(s.recorder.progress().empty());
    }
    {
        Scenario s(network.nextContext());
        // Built by hand because the fixture's helper writes the file it describes, and this one
        // must not exist.
        s.start(JobFile{QUrl::fromLocalFile(directory.filePath("gone.nc")), 10, std::nullopt});
        const std::exception_ptr error = s.recorder.waitForEnd();
        EXPECT_FALSE(describeError(error).isEmpty());
        // The error arrives as the file system's own type, not wrapped in an UploadError.
        EXPECT_THROW(std::rethrow_exception(error), FileSystemError);
        EXPECT_FALSE(s.machine.accept(50ms));
    }
}

TEST_F(CncFileUploaderTest, CommandGoesOutWhileTheDigestIsFinishedAndTheDigestWaitsForIt)
{
    // A preparation that has digested every byte but hands the file over only when released, as
    // one in its last stretch would.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // This pool opens and digests the file as usual but keeps the result back until the promise is
    // set. The lambda owns a copy of the shared future. Its wait is limited to 3 s, so a test that
    // returns early does not leave the pool's thread waiting for good.
    auto files = std::make_shared<JobFilePool>(JobFilePool::defaultSettings(),
        [released](const JobFile& file, std::stop_token stop, PreparationListener& listener) {
            PreparedJobFilePtr prepared = PreparedJobFile::open(file, std::move(stop), listener);
            released.wait_for(3s);
            return prepared;
        });
    const QByteArray contents = numbered(20000);
    Scenario s(network.nextContext(), fastTimings(), files);
    s.start(jobFile("part.nc", contents));
    ASSERT_TRUE(s.machine.accept());
    ASSERT_EQ(s.machine.readPacket(), packet(CncPacketType::controlMulti, "ftype"));
    s.machine.send(packet(CncPacketType::statusResponse, "ftype = raw\n"));

    const std::optional<CncPacket> command = s.machine.readPacket();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->type, CncPacketType::fileStart);
    // Well past the pause: the digest is not there yet, so nothing follows the command.
    EXPECT_EQ(s.machine.readPacket(100ms), std::nullopt);
    release.set_value();
    EXPECT_EQ(s.machine.readPacket(),
        packet(CncPacketType::fileMD5, QCryptographicHash::hash(contents, QCryptographicHash::Md5).toHex()));

    s.operation.cancel();
    EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd()), UploadError::cancelled());
    EXPECT_EQ(s.packetsUntilClosed(), justFileCancel);
}

// Bytes that do not form a frame count as silence. Whatever the case sends, the upload neither
// reports a special error nor waits longer: the wait for a packet runs out, the machine gets
// fileCancel and the end is a time-out.
TEST_F(CncFileUploaderTest, MachineThatFallsSilentOrSendsNoFrameIsSentFileCancelAndTimesOut)
{
    const QByteArray damaged = [] {
        QByteArray frame = packet(CncPacketType::fileView).encoded();
        // Turning over every bit makes sure the byte differs from the right one whatever its value
        // was.
        frame[5] = char(frame[5] ^ 0xFF); // checksum
        return frame;
    }();
    struct Case {
        const char* behaviour;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"silent", {}}, Case{"garbage", "\x01\x02hello\x55\xAA"}, Case{"damaged frame", damaged},
             Case{"impossible length", QByteArray::fromHex("8668ffffb5")},
             Case{"frame that never ends", QByteArray::fromHex("86682000b3000000")}}) {
        SCOPED_TRACE(c.behaviour);
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(100)));
        s.handshake();
        s.machine.sendRaw(c.bytes);

        EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd()), UploadError::timedOut());
        EXPECT_EQ(s.packetsUntilClosed(), justFileCancel);
        EXPECT_EQ(s.logLines(LogLevel::error),
            std::vector<QString>{"Transfer ended waiting for the machine: "
                                 "The machine did not respond before the upload timed out."});
    }
}

TEST_F(CncFileUploaderTest, UserCancelEndsAPendingWaitAtOnce)
{
    UploadTimings timings = fastTimings();
    timings.packetWait = 10s;
    Scenario s(network.nextContext(), timings);
    s.start(jobFile("a.nc", numbered(100)));
    s.handshake();
    // Gives the upload time to get from sending the digest into its wait for a request, the wait
    // this test wants to interrupt.
    std::this_thread::sleep_for(30ms);
    const auto cancelled = Clock::now();
    // Cancels from a thread of its own, neither the test's nor one of the network's, since a
    // cancel may come from anywhere. Joining at once means the call has returned before the end is
    // awaited.
    std::thread([&] { s.operation.cancel(); }).join();

    // Well before the 10-second wait could have ended it.
    EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd(5000ms)), UploadError::cancelled());
    EXPECT_LT(Clock::now() - cancelled, 5s);
    EXPECT_EQ(s.packetsUntilClosed(), justFileCancel);
    EXPECT_EQ(s.logLines(LogLevel::error),
        std::vector<QString>{"Transfer ended waiting for the machine: The upload was cancelled."});
}

// Every wait is long here: only the cancel can end it.
TEST_F(CncFileUploaderTest, UserCancelEndsTheUploadAtOnceInEveryPhase)
{
    // commandPause is left out of the long waits on purpose. Every phase after the command would
    // otherwise be reached only after 10 seconds; the one case about the pause itself sets it
    // below.
    UploadTimings patient = fastTimings();
    for (UploadTimings::Duration* wait :
        {&patient.connectTimeout, &patient.capabilityDeadline, &patient.capabilityPacketWait, &patient.packetWait}) {
        *wait = 10s;
    }
    // 6000 chunks of 8192 bytes are about 47 MiB. If the buffers could take it all, the upload
    // would finish sending and the cancel would find it in another phase.
    constexpr int manyChunks = 6000; // more than the loopback buffers of both sides hold
    struct Case {
        const char* phase;
        qsizetype fileSize;
        // Brings the upload into the phase, playing the machine.
        std::function<void(Scenario&)> reach;
        // What the machine gets after the cancel; nothing: not looked at (no connection, or a cut stream).
        std::optional<std::vector<CncPacket>> told;
    };
    const auto entered = std::make_shared<std::atomic<bool>>(false);
    // Each case brings the upload into one phase and says what the machine must hear after the
    // cancel. The pause after the command differs from the waits around it: there the connection
    // closes without a fileCancel.
    const Case cases[] = {
        {"preparing the file", 100, [&](Scenario&) { ASSERT_TRUE(becomesTrue(*entered)); }, std::nullopt},
        {"connecting", 100, [](Scenario&) { std::this_thread::sleep_for(50ms); }, std::nullopt},
        {"waiting for the capability answer", 100,
            [](Scenario& s) {
                ASSERT_TRUE(s.machine.accept());
                ASSERT_EQ(s.machine.readPacket(), packet(CncPacketType::controlMulti, "ftype"));
            },
            justFileCancel},
        {"pausing after the command", 100,
            [](Scenario& s) {
                ASSERT_TRUE(s.machine.accept());
                ASSERT_EQ(s.machine.readPacket(), packet(CncPacketType::controlMulti, "ftype"));
                s.machine.send(packet(CncPacketType::statusResponse, "ftype=raw"));
                ASSERT_EQ(s.machine.readPacket()->type, CncPacketType::fileStart);
            },
            nothing},
        {"sending to a machine that stopped reading", manyChunks * 8192,
            [](Scenario& s) {
                s.handshake();
                QByteArray requests;
                for (quint32 number = 1; number <= manyChunks; ++number) {
                    requests += chunkRequest(number).encoded();
                }
                // All requests go out in one piece and no reply is read. The replies pile up until
                // the uploader's writes can make no progress; the 300 ms leave time for that. A
                // cancel then cuts the stream, possibly inside a frame, so the case does not look
                // at what arrives.
                s.machine.sendRaw(requests);
                std::this_thread::sleep_for(300ms);
            },
            std::nullopt},
        {"waiting for a request", 100, [](Scenario& s) { s.handshake(); }, justFileCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        const bool preparing = std::string_view(c.phase) == "preparing the file";
        const bool connecting = std::string_view(c.phase) == "connecting";
        UploadTimings timings = patient;
        if (std::string_view(c.phase) == "pausing after the command") {
            timings.commandPause = 10s;
        }
        // Only the two earliest phases need special surroundings: a pool whose preparation does
        // not finish, and a machine with a full backlog on which the connection attempt hangs.
        Scenario s(network.nextContext(), timings, preparing ? stalledPool(entered) : std::make_shared<JobFilePool>(),
            connecting ? 0 : 8);
        if (connecting) {
            s.machine.fillBacklog();
        }
        s.start(jobFile("a.nc", numbered(c.fileSize)));
        c.reach(s);
        const auto cancelled = Clock::now();
        std::thread([&] { s.operation.cancel(); }).join();

        // Well before any of the 10-second waits could have ended it; not a measure of speed.
        EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd(5000ms)), UploadError::cancelled());
        EXPECT_LT(Clock::now() - cancelled, 5s);
        if (c.told) {
            EXPECT_EQ(s.packetsUntilClosed(), *c.told);
        }
        for (const TransferProgress& value : s.recorder.progress()) {
            EXPECT_NE(value.phase, Phase::completed);
        }
    }
}

TEST_F(CncFileUploaderTest, ConsumerThatStopsListeningGetsNoFurtherCallbacksAndTheMachineIsTold)
{
    UploadTimings timings = fastTimings();
    // With the usual wait a time-out could also produce the fileCancel expected below. Ten seconds
    // make sure it is the detach that caused it.
    timings.packetWait = 10s;
    Scenario s(network.nextContext(), timings);
    // The value for the first chunk must not be held back by the spacing, or waitUntilSent below
    // would wait in vain for 8192.
    s.pace = 2 * std::chrono::duration_cast<std::chrono::milliseconds>(timings.progressSpacing);
    s.start(jobFile("a.nc", numbered(30000)));
    s.handshake();
    (void)s.answer(chunkRequest(1));
    // The chunk reaches the machine a moment before its progress value reaches the consumer.
    s.recorder.waitUntilSent(8192);
    const std::size_t delivered = s.recorder.progress().size();
    s.operation.detach();

    EXPECT_EQ(s.packetsUntilClosed(), justFileCancel);
    // A request after the close tempts the upload into one more step. The count of values stays
    // the same, and no end is reported, not even a cancelled one.
    s.machine.send(chunkRequest(2));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(s.recorder.progress().size(), delivered);
    EXPECT_EQ(s.recorder.ends(), 0);
}

// Two rules meet here: values below the full size keep their distance, while a value at the full
// size goes out whatever the time since the last one.
TEST_F(CncFileUploaderTest, ProgressIsSpacedButTheFullSizeIsAlwaysReported)
{
    UploadTimings timings = fastTimings();
    timings.progressSpacing = 25ms;
    constexpr int chunks = 48;
    Scenario s(network.nextContext(), timings);
    s.start(jobFile("big.nc", numbered(chunks * 8192 - 100)));
    s.handshake();
    for (quint32 number = 1; number <= chunks; ++number) {
        (void)s.answer(chunkRequest(number));
        // Six pauses of 10 ms stretch the transfer to at least 60 ms, so a few spaced values can
        // occur even where the loopback delivers all chunks in an instant.
        if (number % 8 == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    (void)s.answer(packet(CncPacketType::fileRetry));
    s.machine.send(packet(CncPacketType::fileEnd));
    EXPECT_EQ(s.recorder.waitForEnd(), nullptr);

    const auto progress = s.recorder.progress();
    const auto arrivals = s.recorder.arrivals();
    const qint64 total = chunks * 8192 - 100;
    std::optional<Clock::time_point> previous;
    int uploading = 0;
    for (std::size_t index = 0; index < progress.size(); ++index) {
        if (progress[index].phase != Phase::uploading) {
            continue;
        }
        ++uploading;
        // The first value has nothing to be compared with, and values at the full size are exempt.
        // The bound is 24 ms instead of 25, as arrival is measured in the callback and not where
        // the upload decides to report.
        if (progress[index].bytesSent < total && previous) {
            EXPECT_GE(arrivals[index] - *previous, 24ms) << "value " << index;
        }
        previous = arrivals[index];
    }
    // Fewer values than chunks shows that some were really held back.
    EXPECT_LT(uploading, chunks);
    // The last chunk and the retry after it both reach the full size.
    ASSERT_GE(progress.size(), 3U);
    // The last value is the completed one, so the two before it belong to the retry and to chunk
    // 48.
    EXPECT_EQ(progress[progress.size() - 2].bytesSent, total);
    EXPECT_EQ(progress[progress.size() - 3].bytesSent, total);
    EXPECT_GT(progress[progress.size() - 2].bytesPerSecond, 0);
}

// However the upload fails once chunks went out, the consumer's last value is what the machine
// got, even while the spacing holds values back.
TEST_F(CncFileUploaderTest, FailureAfterChunksReportsTheBytesSentLast)
{
    struct Case {
        const char* label;
        std::function<void(FakeMachine&)> fail;
    };
    // Chunk 9 lies outside the five chunks of this file, so the third case fails on the uploader's
    // own refusal and not on anything the machine reports.
    const std::vector<Case> cases{
        {"machine cancels", [](FakeMachine& machine) { machine.send(packet(CncPacketType::fileCancel)); }},
        {"machine hangs up", [](FakeMachine& machine) { machine.closeConnection(); }},
        {"request refused", [](FakeMachine& machine) { machine.send(chunkRequest(9)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UploadTimings timings = fastTimings();
        // An hour between values means that the spacing alone would let nothing more through
        // during the test. The count of 3 * 8192 = 24576 can only appear if the failure itself
        // brings out the value held back.
        timings.progressSpacing = std::chrono::hours(1);
        Scenario s(network.nextContext(), timings);
        s.start(jobFile("a.nc", numbered(5 * 8192)));
        s.handshake();
        for (quint32 number = 1; number <= 3; ++number) {
            (void)s.answer(chunkRequest(number));
        }
        c.fail(s.machine);
        EXPECT_NE(s.recorder.waitForEnd(), nullptr);
        const auto progress = s.recorder.progress();
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().phase, Phase::uploading);
        EXPECT_EQ(progress.back().bytesSent, 3 * 8192);
        EXPECT_EQ(progress.back().totalBytes, 5 * 8192);
    }
}

// The digest goes out before any chunk: a machine that holds the file already may end at once,
// and its end is final after any number of chunks.
TEST_F(CncFileUploaderTest, MachineThatEndsBeforeAskingForEveryChunkHasTheFile)
{
    struct Case {
        const char* label;
        std::vector<quint32> chunks;
        const char* logged;
    };
    // The log counts different chunks, not replies: the requests 1, 3, 1 give 2 of 3.
    for (const Case& c : {Case{"at once", {}, "the machine ended after 0 of 3 chunks"},
             Case{"after some", {1, 3, 1}, "the machine ended after 2 of 3 chunks"}}) {
        SCOPED_TRACE(c.label);
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(20000)));
        s.handshake();
        for (const quint32 chunk : c.chunks) {
            (void)s.answer(chunkRequest(chunk));
        }
        s.machine.send(packet(CncPacketType::fileEnd));

        EXPECT_EQ(s.recorder.waitForEnd(), nullptr);
        EXPECT_EQ(s.packetsUntilClosed(), nothing);
        // Completed reports the whole size even when no chunk was sent, since the machine's end
        // means it holds the file.
        EXPECT_EQ(s.recorder.progress().back(), (TransferProgress{Phase::completed, 20000, 20000, 0}));
        const std::vector<QString> info = s.logLines(LogLevel::info);
        ASSERT_GE(info.size(), 2U);
        // The count of chunks is logged just before the closing line. Of that closing line only
        // the beginning is compared, because its byte count differs between the cases.
        EXPECT_EQ(info[info.size() - 2], c.logged);
        EXPECT_TRUE(info.back().startsWith("Machine reported the end of the file after "));
        EXPECT_EQ(s.logLines(LogLevel::error), std::vector<QString>{});
    }
}

// While the machine checks the whole file after its last chunk the upload waits longer, the
// longer the file, and says that it is verifying.
TEST_F(CncFileUploaderTest, MachineThatChecksTheFileIsGivenTimeForEachMiB)
{
    UploadTimings timings = fastTimings();
    timings.verifyWaitPerMiB = 200ms;
    constexpr quint32 chunks = 3 * 128; // 3 MiB: 900 ms + 3 x 200 ms for the check
    const qint64 size = qint64(chunks) * 8192;
    struct Case {
        const char* label;
        std::chrono::milliseconds checking;
        bool stored;
    };
    // The upload waits 900 + 3 * 200 = 1500 ms here. An answer after 1150 ms comes too late for an
    // ordinary request but in time for the check, so the first case passes only if the extra time
    // is granted. In the second the machine stays silent.
    for (const Case& c : {Case{"slower than a request", 1150ms, true}, Case{"too slow", 0ms, false}}) {
        SCOPED_TRACE(c.label);
        Scenario s(network.nextContext(), timings);
        s.start(jobFile("big.nc", numbered(size)));
        s.handshake();
        for (quint32 number = 1; number <= chunks; ++number) {
            (void)s.answer(chunkRequest(number));
        }
        const auto lastChunk = Clock::now();
        if (c.stored) {
            std::this_thread::sleep_for(c.checking);
            s.machine.send(packet(CncPacketType::fileEnd));
            EXPECT_EQ(s.recorder.waitForEnd(), nullptr);
        } else {
            EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd()), UploadError::timedOut());
            // 150 ms below the full 1500, because the test takes its start time on its own thread
            // and not where the uploader's wait begins. It is still well above the 900 ms of an
            // ordinary wait.
            EXPECT_GE(Clock::now() - lastChunk, 1350ms);
            EXPECT_EQ(s.packetsUntilClosed(), justFileCancel);
        }
        // Meanwhile the last word is verifying, with the whole file sent.
        const auto progress = s.recorder.progress();
        ASSERT_GE(progress.size(), 2U);
        // A stored file adds a completed value at the end, so verifying is then the last but one;
        // after a time-out it is the last.
        const TransferProgress& whileChecking = progress.at(progress.size() - (c.stored ? 2 : 1));
        EXPECT_EQ(whileChecking.phase, Phase::verifying);
        EXPECT_EQ(whileChecking.bytesSent, size);
        if (c.stored) {
            EXPECT_EQ(progress.back(), (TransferProgress{Phase::completed, size, size, 0}));
        }
    }
}

TEST_F(CncFileUploaderTest, JobFileThatIsNoLongerARegularJobFileIsRefusedBeforeAnyConnection)
{
    // Both files are written as regular ones first, so that the JobFile describes a proper file,
    // and are swapped afterwards. Opening a FIFO for reading normally blocks until a writer comes,
    // and /dev/zero has no end, so an upload that simply opened and read them would hang.
    const JobFile fifo = jobFile("fifo.nc", "G0\n");
    ASSERT_TRUE(QFile::remove(fifo.url.toLocalFile()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.url.toLocalFile()).constData(), 0600), 0);
    const JobFile device = jobFile("zero.nc", "G0\n");
    ASSERT_TRUE(QFile::remove(device.url.toLocalFile()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device.url.toLocalFile()));
    for (const JobFile& file : {fifo, device}) {
        SCOPED_TRACE(file.fileName().toStdString());
        Scenario s(network.nextContext());
        s.start(file);
        const std::exception_ptr error = s.recorder.waitForEnd();
        EXPECT_EQ(describeError(error), file.url.toLocalFile() + " is not a regular file.");
        EXPECT_FALSE(s.machine.accept(50ms));
    }

    Scenario s(network.nextContext());
    // The upload command ends with a line feed, so a name that contains one would split it, and
    // the machine would see "play x.nc" as a line of its own. Unlike the path separator in the
    // test further up, this name is refused before connecting.
    s.start(jobFile("part\nplay x.nc", "G0\n"));
    EXPECT_EQ(caught<JobFileError>(s.recorder.waitForEnd()), JobFileError::unsafeName("part\nplay x.nc"));
    EXPECT_FALSE(s.machine.accept(50ms));
}

// A change of the job file seen while its chunks are still being read ends the upload at once,
// before the machine's end, and the machine is told to drop what it got; a change after the last
// read changes nothing, since the machine checks the digest of the bytes it got.
TEST_F(CncFileUploaderTest, JobFileThatChangesWhileItsChunksAreReadEndsTheUploadNamingTheFile)
{
    // 64 chunks leave some that the upload has not read when the file changes. With a file read
    // ahead completely, the change would come after the last read and rightly go unnoticed.
    constexpr quint32 chunks = 64; // more than are read ahead
    const qint64 size = qint64(chunks) * 8192;
    struct Case {
        const char* change;
        std::function<void(const QString& path)> apply;
        // The machine asks for this chunk first, then for the ones after it in order.
        quint32 first;
    };
    const auto resize
        = [](qint64 newSize) { return [newSize](const QString& path) { ASSERT_TRUE(QFile::resize(path, newSize)); }; };
    const Case cases[] = {
        // Chunk 40 is not read ahead: its read finds the file shorter.
        {"shorter", resize(100), 40},
        {"longer", resize(size + 1), 1},
        {"touched",
            [](const QString& path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                // Another time even on a file system with coarse time stamps.
                ASSERT_TRUE(
                    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFile::FileModificationTime));
            },
            1},
        {"saved anew under its name",
            [](const QString& path) {
                const QByteArray saved = QFile::encodeName(path + ".saving");
                QFile file(QFile::decodeName(saved));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(numbered(qsizetype(size)));
                file.close();
                // The very size and time, so that only the file under the path tells.
                struct stat original { };
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &original), 0);
                // utimensat takes the access time first and the modification time second. Copying
                // both with their nanoseconds leaves neither size nor modification time to tell
                // the two files apart.
                const timespec times[2] = {original.st_atim, original.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, saved.constData(), times, 0), 0);
                // The rename puts the new file under the old name, while the upload's open
                // descriptor still reads the old one. The chunks sent are thus unchanged, and only
                // a look at the path reveals the new file.
                ASSERT_EQ(::rename(saved.constData(), QFile::encodeName(path).constData()), 0);
            },
            1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Scenario s(network.nextContext());
        const JobFile file = jobFile("part.nc", numbered(size));
        s.start(file);
        s.handshake();
        // Applied after the handshake, when the digest has already been sent, so it describes the
        // contents before the change.
        c.apply(file.url.toLocalFile());
        // Answered until the uploader says fileCancel, which it does before the last chunk.
        std::optional<CncPacket> reply;
        for (quint32 number = c.first; number <= chunks; ++number) {
            s.machine.send(chunkRequest(number));
            reply = s.machine.readPacket();
            ASSERT_TRUE(reply) << "no answer to chunk " << number;
            // The first reply that is no chunk ends the loop. If none comes, reply holds the data
            // of chunk 64 and the expectation below fails.
            if (reply->type != CncPacketType::fileData) {
                break;
            }
        }
        EXPECT_EQ(reply, packet(CncPacketType::fileCancel));

        const std::exception_ptr error = s.recorder.waitForEnd();
        EXPECT_TRUE(caught<FileSystemError>(error));
        EXPECT_EQ(describeError(error), file.url.toLocalFile() + " changed while it was being uploaded.");
        // The loop has already taken the fileCancel, so nothing may follow it.
        EXPECT_EQ(s.packetsUntilClosed(), nothing);
        for (const TransferProgress& value : s.recorder.progress()) {
            EXPECT_NE(value.phase, Phase::completed);
        }
        QFile::remove(file.url.toLocalFile());
    }

    // Every chunk was read and sent before the change: the machine's end stands.
    Scenario s(network.nextContext());
    const JobFile file = jobFile("part.nc", numbered(3 * 8192));
    s.start(file);
    s.handshake();
    for (quint32 number = 1; number <= 3; ++number) {
        (void)s.answer(chunkRequest(number));
    }
    ASSERT_TRUE(QFile::resize(file.url.toLocalFile(), 10));
    s.machine.send(packet(CncPacketType::fileEnd));
    EXPECT_EQ(s.recorder.waitForEnd(), nullptr);
    EXPECT_EQ(s.packetsUntilClosed(), nothing);
}

// The network threads run discovery, checks and other uploads while a file is being prepared.
TEST_F(CncFileUploaderTest, PreparingAJobFileDelaysNeitherDiscoveryNorACheckNorAnotherUpload)
{
    const auto entered = std::make_shared<std::atomic<bool>>(false);
    // Occupies a preparation for the rest of the test. Each later step must succeed while this
    // upload is stuck, and the expectation near the end confirms that it still was.
    Scenario stalled(network.nextContext(), fastTimings(), stalledPool(entered));
    stalled.start(jobFile("stalled.nc", "G0\n"));
    ASSERT_TRUE(becomesTrue(*entered));

    // Holds a free UDP port in a way that lets the discoverer listen on it too, so that no other
    // program takes the number in between.
    const testing::HeldUdpPort held(testing::HeldUdpPort::Sharing::withListeners);
    const quint16 discoveryPort = held.port();
    LANMachineDiscoverer discoverer(network.context(), discoveryPort, asio::ip::address_v4::loopback());
    std::promise<Machine> discovered;
    // The promise may be set only once, as a second set_value throws; the single announcement sent
    // below keeps to that. The search lasts 5 s, longer than the 3 s the test waits for a result.
    const auto discovery = testing::SpawnedOperation::spawn(
        network.context(), discoverer.discover(5s, [&](const Machine& machine) { discovered.set_value(machine); }));
    // UDP does not repeat a lost datagram, so the discoverer needs a moment to start listening
    // before the one announcement is sent.
    std::this_thread::sleep_for(20ms);
    asio::io_context context;
    asio::ip::udp::socket announcer(context, asio::ip::udp::v4());
    const QByteArray announcement("Mill 1,127.0.0.1,2222,0");
    announcer.send_to(asio::buffer(announcement.constData(), std::size_t(announcement.size())),
        asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), discoveryPort));
    auto machineFound = discovered.get_future();
    // The preparation never ends by itself: a discovery held up by it would never be heard.
    ASSERT_EQ(machineFound.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(machineFound.get().name, "Mill 1");

    FakeMachine listening;
    const NetworkMachineConnector connector;
    std::promise<std::exception_ptr> checked;
    // The test does not accept this connection itself: the kernel completes a TCP connect from the
    // listener's backlog. A null error means the machine can be reached.
    const auto check = testing::SpawnedOperation::spawn(network.context(), connector.check(listening.machine()),
        [&](std::exception_ptr error) { checked.set_value(error); });
    auto checkEnd = checked.get_future();
    ASSERT_EQ(checkEnd.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(checkEnd.get(), nullptr);

    Scenario other(network.nextContext());
    other.start(jobFile("other.nc", numbered(100)));
    other.handshake();
    (void)other.answer(chunkRequest(1));
    other.machine.send(packet(CncPacketType::fileEnd));
    EXPECT_EQ(other.recorder.waitForEnd(), nullptr);

    // Proves the point of the test: discovery, check and the other upload were all done while the
    // preparation was still running.
    EXPECT_EQ(stalled.recorder.ends(), 0);
    stalled.operation.cancel();
    EXPECT_EQ(caught<UploadError>(stalled.recorder.waitForEnd()), UploadError::cancelled());
}

TEST_F(CncFileUploaderTest, MachineThatCancelsOrHangsUpEndsTheUpload)
{
    {
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(20000)));
        s.handshake();
        (void)s.answer(chunkRequest(1));
        s.machine.send(packet(CncPacketType::fileCancel));
        EXPECT_EQ(
            caught<UploadError>(s.recorder.waitForEnd()), UploadError::rejected("The machine cancelled the transfer."));
        // The machine ended the transfer itself, so it gets no fileCancel in return. In the
        // hang-up case below it does, and the fake machine can still read it after
        // closeConnection.
        EXPECT_EQ(s.packetsUntilClosed(), nothing);
        EXPECT_EQ(s.logLines(LogLevel::error), std::vector<QString>{"Machine cancelled after 8192 bytes"});
    }
    {
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(20000)));
        s.handshake();
        s.machine.closeConnection();
        EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd()),
            UploadError::invalidResponse("The machine closed the connection."));
        EXPECT_EQ(s.packetsUntilClosed(), justFileCancel);
    }
}

// Only a machine that does not take the connection ends it as a ConnectionFailure, so that the window
// can show the machine unavailable; the text stays the cause's own.
TEST_F(CncFileUploaderTest, MachineThatDoesNotTakeTheConnectionEndsItAsAConnectionFailure)
{
    {
        // The upload goes to a port that refuses connections and not to the scenario's own
        // machine, which plays no part in this block.
        const testing::RefusingTcpPort refusing;
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(100)),
            Machine{QStringLiteral("Mill 1"), std::nullopt, QStringLiteral("127.0.0.1"), refusing.port(),
                ConnectionStatus::connected});
        const std::optional<ConnectionFailure> failure = caught<ConnectionFailure>(s.recorder.waitForEnd());
        ASSERT_TRUE(failure);
        // The cause is unwrapped separately, because the failure must carry the original system
        // error and show its text unchanged.
        const std::optional<std::system_error> cause = caught<std::system_error>(failure->cause());
        ASSERT_TRUE(cause);
        EXPECT_EQ(failure->description(), QString::fromStdString(cause->what()));
    }
    {
        // A backlog of 0 that is then filled leaves the connection attempt hanging, so the connect
        // time-out ends it. The cause is the same UploadError as for a later time-out; only the
        // wrapping ConnectionFailure tells the two apart.
        Scenario s(network.nextContext(), fastTimings(), std::make_shared<JobFilePool>(), 0);
        s.machine.fillBacklog();
        s.start(jobFile("a.nc", numbered(100)));
        const std::optional<ConnectionFailure> failure = caught<ConnectionFailure>(s.recorder.waitForEnd());
        ASSERT_TRUE(failure);
        EXPECT_EQ(caught<UploadError>(failure->cause()), UploadError::timedOut());
        EXPECT_EQ(failure->description(), QStringLiteral("The machine did not respond before the upload timed out."));
    }
    {
        // A time-out once connected is the upload's own.
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(100)));
        s.handshake();
        const std::exception_ptr end = s.recorder.waitForEnd();
        EXPECT_FALSE(caught<ConnectionFailure>(end));
        EXPECT_EQ(caught<UploadError>(end), UploadError::timedOut());
    }
}

TEST_F(CncFileUploaderTest, RequestTheSessionRefusesEndsTheUploadWithoutFileCancel)
{
    {
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(100)));
        s.handshake();
        s.machine.send(chunkRequest(9));
        // 100 bytes make a single chunk, so the valid range in the message is 1...1.
        EXPECT_EQ(caught<UploadError>(s.recorder.waitForEnd()),
            UploadError::invalidResponse("Requested chunk 9 is outside 1...1."));
        EXPECT_EQ(s.packetsUntilClosed(), nothing);
    }
    {
        Scenario s(network.nextContext());
        s.start(jobFile("a.nc", numbered(100)));
        s.handshake();
        // One byte is too short for the four-byte chunk number. The packet error reaches the
        // consumer as its own type and not as an UploadError, and again the connection closes
        // without a fileCancel.
        s.machine.send(packet(CncPacketType::fileData, "\x01"));
        EXPECT_THROW(std::rethrow_exception(s.recorder.waitForEnd()), CncPacketError);
        EXPECT_EQ(s.packetsUntilClosed(), nothing);
    }
}

} // namespace
} // namespace quorvel
