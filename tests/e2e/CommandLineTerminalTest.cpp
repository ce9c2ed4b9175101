// quorvel-cli as a terminal user and a script meet it: progress on a pseudo-terminal and off one,
// host names, standard input, retries and the terminal closing, against simulated machines.
#include "support/CliProcess.h"
#include "support/HeldPort.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

constexpr unsigned short terminalColumns = 100;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The generator starts anew with the same seed on each call, so equal sizes give equal bytes,
    // in every run.
    QRandomGenerator generator(11);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Gives one outcome per line in the order printed. A line that is not a JSON object adds an empty
// string, so the callers' comparisons fail instead of passing over it.
QStringList jsonOutcomes(const QString& output)
{
    QStringList outcomes;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        outcomes << QJsonDocument::fromJson(line.toUtf8()).object().value("outcome").toString();
    }
    return outcomes;
}

// How many upload commands the machine was sent.
qsizetype uploadCommands(const SimulatorProcess& machine)
{
    const QList<LoggedPacket> packets = machine.packets();
    return std::count_if(packets.cbegin(), packets.cend(),
        [](const LoggedPacket& packet) { return packet.type == QLatin1String("fileStart"); });
}

// A pseudo-terminal whose slave side becomes the program's stderr; the test reads the master side.
class PseudoTerminal {
public:
    // The size is set before the program starts, so it finds 100 columns when it asks for the
    // width. The master is made non-blocking so that drain() can stop when nothing is waiting; a
    // blocking read would hang the test there.
    PseudoTerminal()
    {
        winsize size{};
        size.ws_col = terminalColumns;
        size.ws_row = 40;
        EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal()
    {
        ::close(slave_);
        ::close(master_);
    }

    [[nodiscard]] QString slavePath() const { return QString::fromLocal8Bit(::ttyname(slave_)); }

    // Whatever the terminal holds now.
    QByteArray drain()
    {
        // read() gives -1 once the terminal is empty, which ends the loop. The result is
        // everything received since the start and not just the new part, so calls made during the
        // run lose nothing.
        char buffer[4096];
        for (ssize_t read = 0; (read = ::read(master_, buffer, sizeof buffer)) > 0;) {
            received_.append(buffer, read);
        }
        return received_;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray received_;
};

// term becomes TERM for the program, and onTerminal decides whether its standard error is the
// pseudo-terminal or a pipe. Together with the options they decide which style is expected.
struct ProgressCase {
    const char* label;
    const char* term;
    bool onTerminal;
    QStringList options;
    enum class Shown { bar, lines, nothing } shown;
};

class ProgressTest : public ::testing::TestWithParam<ProgressCase> { };

TEST_P(ProgressTest, StderrGetsTheStyleItCanShow)
{
    const ProgressCase& c = GetParam();
    const JobFileFolder folder;
    // 57244 bytes: six full chunks and a last one of 8092, which with the machine's latency gives
    // the upload time to show progress.
    folder.write(QStringLiteral("part.nc"), randomBytes(7 * 8192 - 100));
    SimulatorProcess machine({"--latency", "20"});
    PseudoTerminal terminal;
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QString::fromLatin1(c.term));
    environment.insert(QStringLiteral("QUORVEL_TIME_SCALE"), QStringLiteral("0.1"));
    cli.setProcessEnvironment(environment);
    if (c.onTerminal) {
        cli.setStandardErrorFile(terminal.slavePath());
    }
    QElapsedTimer running;
    running.start();
    cli.start(QStringLiteral(QUORVEL_CLI_PATH),
        QStringList{"upload", folder.filePath("part.nc"), "--to", machine.address()} + c.options);
    // The terminal is read while the program writes, so that it never blocks on a full one.
    while (!cli.waitForFinished(20) && running.elapsed() < 20000) {
        terminal.drain();
    }
    const qint64 took = running.elapsed();
    ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QByteArray shown = c.onTerminal ? terminal.drain() : cli.readAllStandardError();

    switch (c.shown) {
    case ProgressCase::Shown::bar: {
        EXPECT_TRUE(shown.contains("\x1b[1A")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("[####################]  100%")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("ETA")) << shown.toStdString();
        // Halving the number of pieces allows two escape sequences for each redraw, such as moving
        // up and clearing the line. A run of 850 ms may have 3 + 8 = 11 redraws.
        const QList<QByteArray> drawings = shown.split('\x1b');
        EXPECT_LE(drawings.size() / 2, 3 + took / 100) << "redrawn more than 10 times a second";
        // The width counts only where there is a terminal to wrap the line. A piece starts with
        // the two characters [K, so the limit of 102 lets at most 99 columns of text through; the
        // terminal turns a line end into \r\n, and what follows \r is not counted.
        for (const QByteArray& drawing : c.onTerminal ? drawings : QList<QByteArray>()) {
            // "[K" and the line, up to the end of the line: never as wide as the terminal.
            EXPECT_LT(drawing.indexOf('\r') < 0 ? drawing.size() : drawing.indexOf('\r'), terminalColumns + 2)
                << drawing.toStdString();
        }
        break;
    }
    case ProgressCase::Shown::lines: {
        EXPECT_FALSE(shown.contains('\x1b')) << shown.toStdString();
        const QList<QByteArray> lines = shown.trimmed().split('\n');
        EXPECT_GE(lines.size(), 3) << shown.toStdString();
        for (const QByteArray& line : lines) {
            EXPECT_TRUE(line.startsWith("127.0.0.1 (" + machine.address().toLatin1() + ")  ")) << line.toStdString();
        }
        EXPECT_THAT(shown.toStdString(), HasSubstr("uploading  100%"));
        // Matches 0:00 to 0:09, so the exact time does not matter as long as it stays under ten
        // seconds.
        EXPECT_THAT(shown.toStdString(), HasSubstr("elapsed 0:0"));
        break;
    }
    case ProgressCase::Shown::nothing:
        EXPECT_EQ(shown, QByteArray());
        break;
    }
}

// By default the bar needs both a terminal and a TERM other than dumb; the other cases get plain
// lines. An explicit style wins over both, as the bar on a pipe with a dumb TERM shows. The style
// is accepted after an equals sign and as a separate argument.
INSTANTIATE_TEST_SUITE_P(Terminals, ProgressTest,
    ::testing::Values(ProgressCase{"bar_on_a_terminal", "xterm", true, {}, ProgressCase::Shown::bar},
        ProgressCase{"lines_on_a_dumb_terminal", "dumb", true, {}, ProgressCase::Shown::lines},
        ProgressCase{"lines_off_a_terminal", "xterm", false, {}, ProgressCase::Shown::lines},
        ProgressCase{"lines_asked_for", "xterm", true, {"--progress=lines"}, ProgressCase::Shown::lines},
        ProgressCase{"bar_asked_for", "dumb", false, {"--progress", "bar"}, ProgressCase::Shown::bar},
        ProgressCase{"quiet", "xterm", true, {"--quiet"}, ProgressCase::Shown::nothing},
        ProgressCase{"none", "xterm", false, {"--progress=none"}, ProgressCase::Shown::nothing}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.label); });

TEST(HostNameTest, ANameIsResolvedToItsIPv4AddressAndTheSameMachineGetsTheFileOnce)
{
    const JobFileFolder folder;
    folder.write(QStringLiteral("part.nc"), "G0 X0\n");
    SimulatorProcess machine;
    const QString port = QString::number(machine.port());

    const CliResult result = runCli({"upload", folder.filePath("part.nc"), "--to", "localhost:" + port, "--to",
                                        machine.address(), "--to", "localhost:" + port, "--json"},
        "0.1");

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList lines = result.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << result.standardOutput.toStdString();
    // seconds differs from run to run, so its expected value is taken from the output itself. name
    // is what was typed first, and error is null on success.
    EXPECT_EQ(QJsonDocument::fromJson(lines.front().toUtf8()).object(),
        (QJsonObject{{"name", "localhost"}, {"address", "127.0.0.1"}, {"port", machine.port()},
            {"remotePath", "/sd/gcodes/part.nc"}, {"bytesSent", 6}, {"totalBytes", 6},
            {"seconds", QJsonDocument::fromJson(lines.front().toUtf8()).object().value("seconds")},
            {"outcome", "arrived"}, {"error", QJsonValue()}}));
    EXPECT_EQ(uploadCommands(machine), 1);

    const CliResult lineForPeople
        = runCli({"upload", folder.filePath("part.nc"), "--to", "localhost:" + port, "--quiet"}, "0.1");
    EXPECT_EQ(lineForPeople.standardOutput,
        QStringLiteral("Uploaded part.nc to localhost (%1) as /sd/gcodes/part.nc\n").arg(machine.address()));
}

TEST(StandardInputTest, TheJobIsReadFromStandardInputUnderItsNameAndLeavesNothingBehind)
{
    // Taken as TMPDIR, so a temporary file the program leaves behind is found here and not among
    // those of other programs.
    const QTemporaryDir spool;
    // 24 full chunks make 196608 bytes, and 3392 remain for a 25th.
    const QByteArray job = randomBytes(200000);
    SimulatorProcess machine;
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), spool.path());
    environment.insert(QStringLiteral("QUORVEL_TIME_SCALE"), QStringLiteral("0.1"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUORVEL_CLI_PATH),
        {"upload", "-", "--name", "from cam.gcode", "--to", machine.address(), "--quiet"});
    // QProcess queues the bytes, and closeWriteChannel() closes the pipe only after they are
    // written. The program learns from that end of input that the job is complete.
    cli.write(job);
    cli.closeWriteChannel();
    const CliResult result = finishCli(cli);

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput,
        QStringLiteral("Uploaded from cam.gcode to %1 as /sd/gcodes/from cam.gcode\n").arg(machine.address()));
    EXPECT_EQ(machine.received(QStringLiteral("from cam.gcode")), job);
    EXPECT_EQ(QDir(spool.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(StandardInputTest, EvenTheSecondInterruptThatEndsTheProgramAtOnceLeavesNothingBehind)
{
    const QTemporaryDir spool;
    SimulatorProcess machine({"--latency", "40"});
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), spool.path());
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUORVEL_CLI_PATH), {"upload", "-", "--name", "part.nc", "--to", machine.address()});
    cli.write(randomBytes(7 * 8192));
    // Nothing else runs the process's event loop here.
    while (cli.bytesToWrite() > 0 && cli.waitForBytesWritten(10000)) { }
    cli.closeWriteChannel();
    ASSERT_TRUE(machine.waitForPacket(QStringLiteral("fileData"), std::chrono::seconds(10)));

    // Two of one kind could come as one.
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    const CliResult result = finishCli(cli);

    // 130 is 128 plus 2, the number of SIGINT. The SIGTERM that follows does not change it.
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(QDir(spool.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(RetryTest, OnlyAMachineThatNeverTookTheConnectionIsTriedAgain)
{
    const JobFileFolder folder;
    folder.write(QStringLiteral("part.nc"), randomBytes(3 * 8192));
    const RefusingTcpPort closed;
    // --retry-wait 1 is 100 ms at this scale.
    const CliResult refused = runCli(
        {"upload", folder.filePath("part.nc"), "--to", closed.address(), "--retry", "2", "--retry-wait", "1", "--json"},
        "0.1");
    EXPECT_EQ(refused.exitCode, 1);
    // --retry counts the attempts after the first: two of them make three attempts in all, and the
    // last one ends in failed.
    EXPECT_EQ(jsonOutcomes(refused.standardOutput), (QStringList{"retrying", "retrying", "failed"}));
    EXPECT_THAT(refused.standardOutput.toStdString(), HasSubstr("\"error\":\"Connection refused\""));

    const CliResult told = runCli({"upload", folder.filePath("part.nc"), "--to", closed.address(), "--retry", "1",
                                      "--retry-wait", "1", "--quiet"},
        "0.1");
    // --quiet does not silence the retry notice. The waiting time is told at scale, 1 s becoming
    // 0.1 s, and the final failure stands without a retry note.
    EXPECT_EQ(told.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): Connection refused. Retry 1 of 1 in 0.1 s.\n"
                       "quorvel-cli: 127.0.0.1 (%1): Connection refused\n")
            .arg(closed.address()));

    // This machine takes the connection and cancels after the first of three chunks. A second
    // attempt would show as another outcome and another upload command.
    SimulatorProcess cancelling({"--cancel-after", "1"});
    const CliResult cancelled = runCli({"upload", folder.filePath("part.nc"), "--to", cancelling.address(), "--retry",
                                           "2", "--retry-wait", "1", "--json"},
        "0.1");
    EXPECT_EQ(cancelled.exitCode, 1);
    EXPECT_EQ(jsonOutcomes(cancelled.standardOutput), QStringList{"failed"});
    EXPECT_EQ(uploadCommands(cancelling), 1);
}

// A machine that comes up late: its port refuses connections until open(), then hands the one
// connection it takes on to `machine`, byte for byte both ways.
class LateMachine {
public:
    // The port is bound but nobody listens yet, so connections to it are refused while its number
    // stays reserved for this object.
    explicit LateMachine(quint16 machinePort)
        : machinePort_(machinePort), socket_(detail::boundSocket(SOCK_STREAM, INADDR_LOOPBACK, port_))
    { }
    LateMachine(const LateMachine&) = delete;
    LateMachine& operator=(const LateMachine&) = delete;
    ~LateMachine()
    {
        // Ends a wait for a connection that never came.
        ::shutdown(socket_, SHUT_RDWR);
        // Joining has to follow the shutdown, as the thread may still wait in accept4, and has to
        // precede the close, as the thread uses the socket. If open() was not called there is no
        // thread to join.
        if (forwarder_.joinable()) {
            forwarder_.join();
        }
        ::close(socket_);
    }

    [[nodiscard]] QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

    // To be called once: assigning to forwarder_ while a thread is joinable would end the program.
    // listen() comes before the thread, which needs a listening socket to accept from.
    void open()
    {
        ASSERT_EQ(::listen(socket_, 1), 0);
        forwarder_ = std::thread([this] { forward(); });
    }

private:
    void forward() const
    {
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in machine = detail::ipv4Address(INADDR_LOOPBACK, machinePort_);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&machine), sizeof machine) == 0) {
            pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[65536];
            // Runs until either side closes or fails, or 20 s pass without data. Both directions
            // share the one loop, so the end of one ends the other.
            for (bool open = true; open && ::poll(ends, 2, 20000) > 0;) {
                for (int side = 0; side < 2 && open; ++side) {
                    // Any event counts, not just POLLIN: after a hang-up read() returns what is
                    // left and then 0 or an error, and that ends the loop.
                    if (ends[side].revents != 0) {
                        const ssize_t read = ::read(ends[side].fd, buffer, sizeof buffer);
                        // 1 - side is the other end. A write that takes fewer bytes than were read
                        // also stops the forwarding, so nothing is passed on with a gap.
                        open = read > 0 && ::write(ends[1 - side].fd, buffer, static_cast<size_t>(read)) == read;
                    }
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    quint16 machinePort_;
    // Has to stay declared before socket_: members are initialised in this order, and
    // boundSocket() fills in the port while socket_ is initialised. Declared later, it would be
    // set back to 0.
    quint16 port_ = 0;
    int socket_;
    std::thread forwarder_;
};

TEST(RetryTest, AMachineThatComesUpLateGetsTheWholeFile)
{
    const JobFileFolder folder;
    const QByteArray job = randomBytes(5 * 8192);
    folder.write(QStringLiteral("part.nc"), job);
    SimulatorProcess machine;
    LateMachine late(machine.port());
    QProcess cli;
    startCli(cli,
        {"upload", folder.filePath("part.nc"), "--to", late.address(), "--retry", "5", "--retry-wait", "1", "--json"},
        "0.1");
    // The first line is the report of a refused attempt, so the port opens only after at least one
    // retry has been announced.
    ASSERT_TRUE(cli.waitForReadyRead(10000)) << "no retry was told";
    late.open();
    const CliResult result = finishCli(cli);

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList outcomes = jsonOutcomes(result.standardOutput);
    ASSERT_GE(outcomes.size(), 2) << result.standardOutput.toStdString();
    EXPECT_EQ(outcomes.last(), QStringLiteral("arrived"));
    // How many attempts were refused depends on timing, so only the pattern is fixed: all but the
    // last are retrying.
    EXPECT_EQ(outcomes.count(QStringLiteral("retrying")), outcomes.size() - 1);
    EXPECT_EQ(machine.received(QStringLiteral("part.nc")), job);
}

TEST(RetryTest, AnInterruptEndsTheWaitForTheNextAttempt)
{
    const JobFileFolder folder;
    folder.write(QStringLiteral("part.nc"), "G0 X0\n");
    const RefusingTcpPort closed;
    QProcess cli;
    // 10 s between attempts at this scale.
    startCli(cli,
        {"upload", folder.filePath("part.nc"), "--to", closed.address(), "--retry", "3", "--retry-wait", "100",
            "--json"},
        "0.1");
    ASSERT_TRUE(cli.waitForReadyRead(10000)) << "no retry was told";

    QElapsedTimer interrupted;
    interrupted.start();
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const CliResult result = finishCli(cli);

    // Half the 10 s pause, so a program that sat out the wait would fail here.
    EXPECT_LT(interrupted.elapsed(), 5000);
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(jsonOutcomes(result.standardOutput), (QStringList{"retrying", "cancelled"}));
}

// The terminal closed: the machine is told, as for Ctrl-C.
TEST(HangUpTest, SighupCancelsTheUploadOnTheMachine)
{
    const JobFileFolder folder;
    folder.write(QStringLiteral("part.nc"), randomBytes(7 * 8192));
    SimulatorProcess machine({"--latency", "40"});
    QProcess cli;
    startCli(cli, {"upload", folder.filePath("part.nc"), "--to", machine.address(), "--quiet"});
    ASSERT_TRUE(machine.waitForPacket(QStringLiteral("fileData"), std::chrono::seconds(10)));

    ::kill(static_cast<pid_t>(cli.processId()), SIGHUP);
    const CliResult result = finishCli(cli);

    // The same code as for Ctrl-C, not the 129 that 128 plus the number of SIGHUP would give.
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): The upload was cancelled.\n").arg(machine.address()));
    EXPECT_TRUE(machine.waitForPacket(QStringLiteral("fileCancel"), std::chrono::seconds(5)));
    EXPECT_EQ(machine.received(QStringLiteral("part.nc")), QByteArray());
}

} // namespace
} // namespace quorvel::testing
