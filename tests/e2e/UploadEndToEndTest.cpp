/*
 * Runs the real upload command as a child process and judges it from both ends: its exit code and
 * printed text on one side, the bytes and packets the simulated machine recorded on the other. A
 * test writes a job file, starts its machine, and only then runs the command, which needs the
 * machine's port. Tests that interrupt the command use startCli and finishCli instead of runCli,
 * since the signal has to go out while it is still running. The packet log is read as a snapshot,
 * so a packet that may come late is waited for first.
 */
#include "support/CliProcess.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"
#include "support/SocketTable.h"

#include "support/UnresponsiveListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

// A job file of a few chunks, the last one short, with bytes that differ from chunk to chunk.
class JobFileFixture {
public:
    explicit JobFileFixture(const QString& name = QStringLiteral("my part!.nc"), qsizetype size = 7 * 8192 - 1000)
        : path_(directory_.filePath(name))
    {
        contents_.resize(size);
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        // bounded(256) covers 0 to 255, so the contents are not limited to text.
        QRandomGenerator generator(42);
        for (char& byte : contents_) {
            byte = static_cast<char>(generator.bounded(256));
        }
        QFile file(path_);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // open is recorded and the test runs on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The local QFile closes when the constructor ends, which writes out its buffer before the
        // command, another process, opens the file.
        file.write(contents_);
    }

    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] const QByteArray& contents() const { return contents_; }

private:
    // Must stay declared before path_, which is initialised from it. The folder is removed with
    // the fixture, so the fixture has to outlive the command that reads the job.
    QTemporaryDir directory_;
    QString path_;
    QByteArray contents_;
};

// Quorvel only uploads: whatever the machine saw from it is the capability query, the upload
// command, digests, the layout, chunks and cancellations.
void expectUploadOnly(const QList<LoggedPacket>& packets)
{
    // Leaves this helper when the log is empty, because first() needs at least one element.
    ASSERT_FALSE(packets.isEmpty());
    EXPECT_EQ(packets.first(), (LoggedPacket{1, QStringLiteral("controlMulti"), QStringLiteral("ftype")}));
    for (const LoggedPacket& packet : packets) {
        const QString& type = packet.type;
        // controlMulti passes only with the details ftype; with anything else it fails here, as
        // does a type missing from this list.
        const bool allowed = (type == QLatin1String("controlMulti") && packet.details == QLatin1String("ftype"))
            || type == QLatin1String("fileStart") || type == QLatin1String("fileMD5")
            || type == QLatin1String("fileView") || type == QLatin1String("fileData")
            || type == QLatin1String("fileCancel");
        EXPECT_TRUE(allowed) << type.toStdString() << " " << packet.details.toStdString();
    }
}

qsizetype countOf(const QList<LoggedPacket>& packets, const QString& type)
{
    return std::count_if(
        packets.begin(), packets.end(), [&type](const LoggedPacket& packet) { return packet.type == type; });
}

struct DeliveryCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* label;
    QStringList machineOptions;
};

// The leading colons are needed: inside quorvel, a bare testing means quorvel::testing and not
// GoogleTest's namespace.
class DeliveryTest : public ::testing::TestWithParam<DeliveryCase> { };

TEST_P(DeliveryTest, FileArrivesByteForByteUnderItsOwnName)
{
    const JobFileFixture job;
    SimulatorProcess machine(GetParam().machineOptions);

    const CliResult result = runCli({"upload", job.path(), "--to", machine.address()}, "0.1");

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput,
        QStringLiteral("Uploaded my part!.nc to %1 as /sd/gcodes/my part!.nc\n").arg(machine.address()));
    EXPECT_EQ(machine.received(QStringLiteral("my part!.nc")), job.contents());
    const QList<LoggedPacket> packets = machine.packets();
    expectUploadOnly(packets);
    EXPECT_EQ(countOf(packets, QStringLiteral("fileCancel")), 0);
    // Repeated and retried chunk requests must not make the command start the upload over.
    EXPECT_EQ(countOf(packets, QStringLiteral("fileStart")), 1);
    EXPECT_THAT(packets.at(1).details.toStdString(), HasSubstr("upload /sd/gcodes/my\\x01part\\x04.nc\\x0a"));
}

INSTANTIATE_TEST_SUITE_P(MachineBehaviours, DeliveryTest,
    ::testing::Values(DeliveryCase{"ascending", {}},
        DeliveryCase{"shuffled_with_repeats_retries_and_digest_request",
            {"--order", "shuffled", "--repeat-every", "2", "--retry-every", "3", "--ask-digest"}},
        DeliveryCase{"descending_and_coalesced", {"--order", "descending", "--coalesce", "3"}},
        DeliveryCase{"junk_chatter_and_tiny_pieces", {"--junk", "--chatter", "--split", "1"}},
        DeliveryCase{"no_capability_answer", {"--no-capability"}}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.label); });

struct FaultCase {
    const char* label;
    QStringList machineOptions;
    QString description;
    // Exact number of fileCancel packets expected; above zero, the test also waits for one and
    // wants it to be the last packet.
    qsizetype cancelsSent;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> { };

TEST_P(FaultTest, UploadFailsWithTheMachinesReasonAndCancelsOnlyWhereItShould)
{
    const FaultCase& fault = GetParam();
    const JobFileFixture job;
    SimulatorProcess machine(fault.machineOptions);

    const CliResult result = runCli({"upload", job.path(), "--to", machine.address(), "--quiet"}, "0.1");

    EXPECT_EQ(result.exitCode, 1);
    // Quiet mode still prints the line for a finished upload, as the parallel test shows, so empty
    // output means that no success was claimed.
    EXPECT_EQ(result.standardOutput, QString());
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): ").arg(machine.address()) + fault.description + QLatin1Char('\n'));
    EXPECT_EQ(machine.received(QStringLiteral("my part!.nc")), QByteArray());
    if (fault.cancelsSent > 0) {
        // The cancellation may reach the machine's log a moment after the command ended.
        EXPECT_TRUE(machine.waitForPacket(QStringLiteral("fileCancel"), std::chrono::seconds(5)));
    }
    // Read after the wait above; an earlier copy could lack the cancellation and make the count
    // fail by chance.
    const QList<LoggedPacket> packets = machine.packets();
    expectUploadOnly(packets);
    EXPECT_EQ(countOf(packets, QStringLiteral("fileCancel")), fault.cancelsSent);
    if (fault.cancelsSent > 0) {
        EXPECT_EQ(packets.last().type, QStringLiteral("fileCancel"));
    }
}

// Only the silent machine is sent a cancellation, since there the command itself gives up. Where
// the machine cancels, closes the connection or asks for chunk 8 of 7, none is expected.
INSTANTIATE_TEST_SUITE_P(MachineFaults, FaultTest,
    ::testing::Values(
        FaultCase{"silence", {"--silent-after", "2"}, "The machine did not respond before the upload timed out.", 1},
        FaultCase{"machine_cancel", {"--cancel-after", "2"},
            "The machine rejected the upload: The machine cancelled the transfer.", 0},
        FaultCase{"chunk_out_of_range", {"--invalid-chunk-after", "1"},
            "The machine returned an invalid response: Requested chunk 8 is outside 1...7.", 0},
        FaultCase{"connection_closed", {"--close-after", "2"},
            "The machine returned an invalid response: The machine closed the connection.", 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// The machine's end is its own verdict: it may end before asking for every chunk (it has checked
// the digest, say), and nothing more goes to it.
TEST(EarlyEndTest, MachineThatEndsBeforeTheLastChunkHasTheUploadArrive)
{
    const JobFileFixture job;
    SimulatorProcess machine({"--end-after", "2"});

    const CliResult result = runCli({"upload", job.path(), "--to", machine.address()}, "0.1");

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput,
        QStringLiteral("Uploaded my part!.nc to %1 as /sd/gcodes/my part!.nc\n").arg(machine.address()));
    const QList<LoggedPacket> packets = machine.packets();
    expectUploadOnly(packets);
    EXPECT_EQ(countOf(packets, QStringLiteral("fileCancel")), 0);
    // Two of the job's seven chunks were sent. The stored bytes are not compared, as the machine
    // never asked for the rest.
    EXPECT_EQ(countOf(packets, QStringLiteral("fileData")), 2);
}

// The machine stores a 16 MiB file and then checks it for longer than a request may take; the
// upload waits 1 s per MiB longer for that (all scaled by 0.1: 900 ms + 16 x 100 ms against the
// storing and a check of 1000 ms, which leaves a loaded machine 1.5 s of slack).
TEST(SlowCheckTest, MachineThatChecksALargeFileSlowlyStillStoresIt)
{
    const JobFileFixture job(QStringLiteral("large.nc"), 16 * 1024 * 1024);
    // The check of 1000 ms outlasts the 900 ms base wait, so without the extra 1600 ms for the
    // file's size the upload would time out.
    SimulatorProcess machine({"--check-time", "1000", "--coalesce", "64"});

    const CliResult result = runCli({"upload", job.path(), "--to", machine.address()}, "0.1");

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(machine.received(QStringLiteral("large.nc")), job.contents());
    EXPECT_EQ(countOf(machine.packets(), QStringLiteral("fileCancel")), 0);
}

// With the product's waits (no time scale): a 5-second connect must not hold a Ctrl-C. The
// interrupt goes once the connection attempt shows in the kernel's table, so the command has its
// signal handlers and is waiting for the connect; waiting it out would take nearly 5 s more.
TEST(InterruptTest, CtrlCWhileConnectingReturnsLongBeforeTheConnectWouldEnd)
{
    const JobFileFixture job;
    const testing::UnresponsiveListener listener;
    const quint16 port = listener.endpoint().port();
    // Counted before the command starts, so that attempts already pending are not mistaken for its
    // own.
    const int pendingBefore = tcpConnectsPendingTo(port);
    QProcess cli;
    startCli(cli, {"upload", job.path(), "--to", QStringLiteral("127.0.0.1:%1").arg(port), "--quiet"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tcpConnectsPendingTo(port) > pendingBefore; }, 10000))
        << "quorvel-cli never tried to connect";

    // Started just before the signal, so the time spent launching the command does not count
    // towards the limit below.
    QElapsedTimer interrupted;
    interrupted.start();
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const CliResult result = finishCli(cli);

    // Lies between an immediate return and the nearly 5 s that waiting out the connect would take.
    EXPECT_LT(interrupted.elapsed(), 3000);
    // The shell convention for a process ended by a signal: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (127.0.0.1:%1): The upload was cancelled.\n").arg(port));
}

TEST(InterruptTest, CtrlCCancelsTheUploadOnTheMachineAndExits130)
{
    const JobFileFixture job;
    // The delay keeps the transfer going after its first chunk, so that the interrupt lands in the
    // middle and not after the end.
    SimulatorProcess machine({"--latency", "40"});
    QProcess cli;
    startCli(cli, {"upload", job.path(), "--to", machine.address(), "--quiet"});
    ASSERT_TRUE(machine.waitForPacket(QStringLiteral("fileData"), std::chrono::seconds(10)));

    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const CliResult result = finishCli(cli);

    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): The upload was cancelled.\n").arg(machine.address()));
    EXPECT_TRUE(machine.waitForPacket(QStringLiteral("fileCancel"), std::chrono::seconds(5)));
    const QList<LoggedPacket> packets = machine.packets();
    expectUploadOnly(packets);
    EXPECT_EQ(countOf(packets, QStringLiteral("fileCancel")), 1);
    EXPECT_EQ(machine.received(QStringLiteral("my part!.nc")), QByteArray());
}

// The machines behave differently on purpose: one failure must neither stop the other two uploads
// nor be hidden by their success.
TEST(ParallelUploadTest, EveryMachineGetsTheFileAndOneFailureFailsTheCommand)
{
    const JobFileFixture job(QStringLiteral("bracket.gcode"));
    SimulatorProcess first({"--order", "descending"});
    SimulatorProcess second({"--latency", "5"});
    SimulatorProcess cancelling({"--cancel-after", "1"});

    const CliResult result = runCli({"upload", job.path(), "--to", first.address(), "--to", second.address(), "--to",
                                        cancelling.address(), "--quiet"},
        "0.1");

    EXPECT_EQ(result.exitCode, 1);
    // The success lines are expected in the order of the --to arguments, whichever machine
    // finishes first.
    EXPECT_EQ(result.standardOutput,
        QStringLiteral("Uploaded bracket.gcode to %1 as /sd/gcodes/bracket.gcode\n"
                       "Uploaded bracket.gcode to %2 as /sd/gcodes/bracket.gcode\n")
            .arg(first.address(), second.address()));
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): The machine rejected the upload: The machine cancelled the "
                       "transfer.\n")
            .arg(cancelling.address()));
    EXPECT_EQ(first.received(QStringLiteral("bracket.gcode")), job.contents());
    EXPECT_EQ(second.received(QStringLiteral("bracket.gcode")), job.contents());
}

} // namespace
} // namespace quorvel::testing
