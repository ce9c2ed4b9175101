/*
 * Runs quorvel-cli as a separate process and checks what a shell user sees: exit code, standard
 * output and standard error. Wrong arguments have to end with code 2 and a complaint, a failure at
 * the machine or the port with code 1, and success with 0. The tests start with arguments that are
 * refused, go on to help and version, then compare the installed program with the test build, and
 * end with check and discover against simulated machines and held ports. Simulators and held ports
 * are locals, so they last as long as the scope that uses them.
 */
#include "support/CliProcess.h"
#include "support/HeldPort.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"

#include "QuorvelConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The label becomes the end of the test's name, so it may hold only letters, digits and
// underscores and must be unique. The complaint is a part of the expected standard error, not all
// of it.
struct UsageCase {
    const char* label;
    QStringList arguments;
    const char* complaint;
};

class UsageTest : public ::testing::TestWithParam<UsageCase> { };

TEST_P(UsageTest, NamesTheProblemAndExits2)
{
    const JobFileFolder directory;
    directory.write("part.nc", "G0 X0\n");
    directory.write("notes.txt", "G0 X0\n");
    // Upper-case words in the arguments stand for paths that exist only while the test runs.
    // replaceInStrings works on this copy of the parameter, is case-sensitive and also matches
    // inside a longer argument, so a new case must not use JOB, TEXT, MISSING, NOFOLDER or DIR for
    // anything else. MISSING and NOFOLDER name entries that are not created.
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings("JOB", directory.filePath("part.nc"));
    arguments.replaceInStrings("TEXT", directory.filePath("notes.txt"));
    arguments.replaceInStrings("MISSING", directory.filePath("missing.nc"));
    arguments.replaceInStrings("NOFOLDER", directory.filePath("no-such-folder"));
    arguments.replaceInStrings("DIR", directory.path());

    const CliResult result = runCli(arguments);

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, QString());
    EXPECT_THAT(result.standardError.toStdString(), HasSubstr(GetParam().complaint));
}

// No simulator runs for these cases, so each has to be refused before a machine is needed. Several
// sit just outside a limit: ports 0 and 65536 around the valid 1 to 65535, +22 as a number with a
// sign, and mill_1.local with an underscore, which host names do not allow. The lambda at the end
// names each test after its label, as in Arguments/UsageTest.NamesTheProblemAndExits2/port_zero.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageTest,
    ::testing::Values(UsageCase{"no_command", {}, "Missing command"},
        UsageCase{"unknown_command", {"send"}, "Unknown command \"send\""},
        UsageCase{"unknown_option", {"check", "127.0.0.1", "--fast"}, "fast"},
        UsageCase{"upload_without_machine", {"upload", "JOB"}, "--to"},
        UsageCase{"upload_without_file", {"upload", "--to", "127.0.0.1"}, "FILE"},
        UsageCase{"leading_zero", {"check", "127.0.0.01"}, "\"127.0.0.01\" is not a dotted-decimal IPv4 address"},
        UsageCase{"short_address", {"upload", "JOB", "--to", "192.168.1:2222"}, "\"192.168.1\" is not a dotted"},
        UsageCase{"port_zero", {"check", "127.0.0.1:0"}, "\"0\" is not a TCP port"},
        UsageCase{"port_too_large", {"check", "127.0.0.1:65536"}, "\"65536\" is not a TCP port"},
        UsageCase{"signed_port", {"check", "127.0.0.1:+22"}, "\"+22\" is not a TCP port"},
        UsageCase{"option_of_another_command", {"check", "127.0.0.1", "--quiet"}, "--quiet does not apply to check"},
        UsageCase{"ipv6_address", {"check", "[::1]:2222"}, "is an IPv6 address"},
        UsageCase{"not_a_host_name", {"upload", "JOB", "--to", "mill_1.local"}, "nor a host name"},
        UsageCase{"standard_input_without_name", {"upload", "-", "--to", "127.0.0.1"}, "--name NAME"},
        UsageCase{"name_without_standard_input", {"upload", "JOB", "--name", "a.nc", "--to", "127.0.0.1"},
            "--name applies only to standard input"},
        UsageCase{"standard_input_that_is_no_job_file", {"upload", "-", "--name", "notes.txt", "--to", "127.0.0.1"},
            "quorvel-cli: notes.txt: The .txt extension is not supported"},
        // Standard input stays open and empty: read before the files were checked, it would hold the command.
        UsageCase{"missing_file_beside_standard_input",
            {"upload", "-", "MISSING", "--name", "a.nc", "--to", "127.0.0.1"}, "missing.nc: No such file or directory"},
        UsageCase{"standard_input_twice", {"upload", "-", "-", "--name", "a.nc", "--to", "127.0.0.1"}, "only once"},
        UsageCase{
            "name_with_a_folder", {"upload", "-", "--name", "jobs/a.nc", "--to", "127.0.0.1"}, "without a folder"},
        UsageCase{"unknown_progress_style", {"upload", "JOB", "--to", "127.0.0.1", "--progress=fancy"},
            "--progress needs bar, lines or none"},
        UsageCase{"quiet_and_progress", {"upload", "JOB", "--to", "127.0.0.1", "--quiet", "--progress=bar"},
            "exclude each other"},
        UsageCase{"retries_not_a_number", {"upload", "JOB", "--to", "127.0.0.1", "--retry", "-1"}, "--retry needs"},
        UsageCase{"retry_wait_without_retry", {"upload", "JOB", "--to", "127.0.0.1", "--retry-wait", "5"},
            "only with --retry"},
        UsageCase{"help_of_no_command", {"help", "send"}, "No help for \"send\""},
        UsageCase{"zero_seconds", {"discover", "--seconds", "0"}, "--seconds"},
        UsageCase{"discovery_port_zero", {"discover", "--port", "0"}, "--port needs a UDP port from 1 to 65535"},
        UsageCase{"discovery_port_of_check", {"check", "127.0.0.1", "--port", "3333"}, "--port does not apply"},
        UsageCase{"wrong_extension", {"upload", "TEXT", "--to", "127.0.0.1"}, "txt"},
        UsageCase{"missing_file", {"upload", "MISSING", "--to", "127.0.0.1"}, ""},
        UsageCase{"one_bad_file_of_several", {"upload", "JOB", "TEXT", "--to", "127.0.0.1"}, "txt"},
        UsageCase{"watch_without_machine", {"watch", "DIR"}, "watch needs one --to"},
        UsageCase{"watch_two_machines", {"watch", "DIR", "--to", "127.0.0.1", "--to", "127.0.0.1:2223"},
            "watch needs one --to"},
        UsageCase{"watch_without_folder", {"watch", "--to", "127.0.0.1"}, "FOLDER"},
        UsageCase{"watch_missing_folder", {"watch", "NOFOLDER", "--to", "127.0.0.1"}, "Cannot read the folder"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.label); });

TEST(InformationTest, HelpAndVersionGoToStandardOutput)
{
    const CliResult help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.standardOutput.toStdString(), HasSubstr("quorvel-cli upload FILE... --to HOST[:PORT]"));
    EXPECT_EQ(runCli({"help"}).standardOutput, help.standardOutput);

    const CliResult version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.standardOutput, QStringLiteral("quorvel-cli %1\n").arg(config::version));
}

// Each command's help, however it is asked for, is its own and names its options.
TEST(InformationTest, EachCommandHasItsOwnHelp)
{
    const CliResult general = runCli({"--help"});
    for (const auto& [command, option] : {std::pair{"upload", "--retry"}, std::pair{"watch", "FOLDER"},
             std::pair{"discover", "--seconds"}, std::pair{"check", "--json"}}) {
        const CliResult asked = runCli({"help", command});
        EXPECT_EQ(asked.exitCode, 0) << command;
        EXPECT_THAT(asked.standardOutput.toStdString(), HasSubstr(std::string("quorvel-cli ") + command)) << command;
        EXPECT_THAT(asked.standardOutput.toStdString(), HasSubstr(option)) << command;
        // The general help also contains the upload line, so a command that fell back to it could
        // pass the search for its own name. This comparison catches that.
        EXPECT_NE(asked.standardOutput, general.standardOutput) << command;
        const CliResult flag = runCli({command, "--help"});
        EXPECT_EQ(flag.exitCode, 0) << command;
        EXPECT_EQ(flag.standardOutput, asked.standardOutput) << command;
    }
}

// The installed program has no hook for its waits. A machine that checks the file for 2 s before
// it reports the end is too slow for the test build told QUORVEL_TIME_SCALE=0.1 (it waits a tenth
// of the product's 9 s plus 1 s per MiB), and in time for the installed program told the same.
// Outcomes, not durations: a slow machine can only make the scaled run fail the more surely.
TEST(InstalledProgramTest, KeepsTheProductsWaitsWhateverTheEnvironmentSays)
{
    const JobFileFolder directory;
    directory.write("part.nc", "G0 X0\n");
    // For this six-byte file a tenth of the product's wait is about 0.9 s, less than the 2 s
    // check, while the full wait is about 9 s.
    SimulatorProcess machine({"--check-time", "2000"});
    const QStringList upload{"upload", directory.filePath("part.nc"), "--to", machine.address(), "--quiet"};

    const CliResult installed = runInstalledCli(upload, "0.1");
    EXPECT_EQ(installed.exitCode, 0) << installed.standardError.toStdString();
    EXPECT_EQ(installed.standardOutput,
        QStringLiteral("Uploaded part.nc to %1 as /sd/gcodes/part.nc\n").arg(machine.address()));

    // Same arguments, same machine and same scale as above, so only the program differs.
    const CliResult scaled = runCli(upload, "0.1");
    EXPECT_EQ(scaled.exitCode, 1);
    EXPECT_EQ(scaled.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): The machine did not respond before the upload timed out.\n")
            .arg(machine.address()));
}

TEST(CheckTest, ReportsAListeningMachineAsConnectedAndAClosedPortAsAFailure)
{
    SimulatorProcess machine;
    const CliResult connected = runCli({"check", machine.address()}, "0.1");
    EXPECT_EQ(connected.exitCode, 0);
    EXPECT_EQ(connected.standardOutput, QStringLiteral("connected\n"));
    // check only connects: a packet in the log would mean it had started to talk to the machine.
    EXPECT_TRUE(machine.packets().isEmpty());

    const RefusingTcpPort closed;
    const CliResult refused = runCli({"check", closed.address()}, "0.1");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardOutput, QString());
    EXPECT_EQ(refused.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): Connection refused\n").arg(closed.address()));

    const QString port = closed.address().section(QLatin1Char(':'), 1);
    const CliResult json = runCli({"check", "localhost:" + port, "--json"}, "0.1");
    EXPECT_EQ(json.exitCode, 1);
    // With --json the failure goes to standard output as an object, and standard error stays
    // empty; the exit code is 1 as before. name keeps what was typed, while address is what it
    // resolved to.
    EXPECT_EQ(json.standardError, QString());
    EXPECT_EQ(QJsonDocument::fromJson(json.standardOutput.toUtf8()).object(),
        (QJsonObject{{"name", "localhost"}, {"address", "127.0.0.1"}, {"port", port.toInt()}, {"outcome", "failed"},
            {"error", "Connection refused"}}));
}

// On a port of its own, so that no other program's announcements reach it.
TEST(DiscoverTest, ListsEachAnnouncingMachineOnceAndFailsWhenThePortIsTaken)
{
    {
        // Held for the whole block, so the port stays reserved while two simulators and two runs
        // of discover use it. Sharing has to allow listeners, or discover could not bind the port;
        // the last part of this test shows that failure.
        const HeldUdpPort held(HeldUdpPort::Sharing::withListeners);
        const QString port = held.text();
        SimulatorProcess mill({"--announce-to", port, "--announce-interval", "20", "--name", "Mill 1"});
        SimulatorProcess busy({"--announce-to", port, "--announce-interval", "20", "--name", "Bench Router", "--busy"});
        const CliResult text = runCli({"discover", "--seconds", "0.6", "--port", port});
        EXPECT_EQ(text.exitCode, 0) << text.standardError.toStdString();
        QStringList lines = text.standardOutput.split('\n', Qt::SkipEmptyParts);
        // The order in which the two machines are heard is not fixed, so the lines are sorted;
        // Bench then comes before Mill.
        lines.sort();
        EXPECT_EQ(lines,
            QStringList({QStringLiteral("Bench Router\t%1\tbusy").arg(busy.address()),
                QStringLiteral("Mill 1\t%1\tdiscovered").arg(mill.address())}));

        const CliResult json = runCli({"discover", "--seconds", "0.6", "--json", "--port", port});
        EXPECT_EQ(json.exitCode, 0);
        QList<QJsonObject> objects;
        for (const QString& line : json.standardOutput.split('\n', Qt::SkipEmptyParts)) {
            objects << QJsonDocument::fromJson(line.toUtf8()).object();
        }
        // Announcements repeat while discover listens, so a count of two shows that repeats are
        // not listed again.
        EXPECT_EQ(objects.size(), 2) << json.standardOutput.toStdString();
        // Whole objects are compared, so an extra or absent field fails too; their order in the
        // list does not matter.
        EXPECT_TRUE(objects.contains(QJsonObject{
            {"name", "Mill 1"}, {"address", "127.0.0.1"}, {"port", mill.port()}, {"status", "discovered"}}));
        EXPECT_TRUE(objects.contains(QJsonObject{
            {"name", "Bench Router"}, {"address", "127.0.0.1"}, {"port", busy.port()}, {"status", "busy"}}));
    }

    // Without sharing, the program cannot bind the port, which counts as a failure (1) and not as
    // a wrong argument (2).
    const HeldUdpPort taken(HeldUdpPort::Sharing::none);
    const CliResult refused = runCli({"discover", "--seconds", "0.2", "--port", taken.text()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardOutput, QString());
    // Only the start is fixed; what may follow the system's reason is left open.
    EXPECT_THAT(refused.standardError.toStdString(),
        StartsWith(QStringLiteral("quorvel-cli: UDP port %1: Address already in use").arg(taken.text()).toStdString()));
}

} // namespace
} // namespace quorvel::testing
