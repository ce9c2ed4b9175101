/*
 * Turns command lines into typed commands, or refusals, without a real name lookup. The helper
 * parsed() puts the program name in front and gives the parser a callback into a FakeResolver;
 * upload() and the inspect lambda then take the expected alternative out of the command variant.
 * What the fake was asked shows which hosts were looked up, and in which order. Refusals arrive as
 * UsageError, while a well-formed name that the resolver does not know arrives as
 * UnresolvedHostError.
 */
#include "cli/CliArguments.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A resolver that knows a few names and records every question it was asked.
struct FakeResolver {
    // The name with and without its final dot leads to one address, so a test can tell a
    // comparison of spellings from one of resolved machines.
    std::map<QString, QString> addresses{{QStringLiteral("localhost"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("mill.local"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("mill.local."), QStringLiteral("127.0.0.2")}};
    QStringList asked;

    // The callback keeps a pointer to this fake, so the fake must outlive the parse that uses it.
    [[nodiscard]] HostResolver resolver()
    {
        return [this](const QString& host) {
            // Recorded before the lookup, so a question that ends in an exception is counted too.
            asked << host;
            const auto found = addresses.find(host);
            if (found == addresses.end()) {
                throw UnresolvedHostError(host, QStringLiteral("Host not found"));
            }
            return found->second;
        };
    }
};

CliArguments parsed(const QStringList& arguments, FakeResolver& names)
{
    return CliArguments::parse(QStringList{QStringLiteral("quorvel-cli")} + arguments, names.resolver());
}

// A command of another kind makes std::get throw, which fails the test instead of comparing the
// wrong thing.
UploadArguments upload(const QStringList& extra, FakeResolver& names)
{
    return std::get<UploadArguments>(parsed(QStringList{"upload", "part.nc"} + extra, names).command);
}

TEST(CliArguments, HostNamesAreResolvedAndEachMachineComesOnce)
{
    FakeResolver names;
    const UploadArguments arguments = upload({"--to", "mill.local", "--to", "localhost:2223", "--to", "127.0.0.2",
                                                 "--to", "127.0.0.1:2223", "--to", "127.0.0.1", "--to", "mill.local."},
        names);

    QStringList machines;
    for (const Machine& machine : arguments.machines) {
        machines << machine.name + QLatin1Char(' ') + machine.id();
    }
    // The first spelling of a machine names it; a dotted address needs no resolver.
    EXPECT_EQ(
        machines, (QStringList{"mill.local 127.0.0.2:2222", "localhost 127.0.0.1:2223", "127.0.0.1 127.0.0.1:2222"}));
    // The dotted spelling is asked about although its machine is already in the list, because only
    // the resolved address shows the duplicate. The port is cut off before the question.
    EXPECT_EQ(names.asked, (QStringList{"mill.local", "localhost", "mill.local."}));
}

TEST(CliArguments, AddressesThatAreNoHostNamesAreRefusedBeforeAnyoneIsAsked)
{
    for (const char* text : {"192.168.1", "10.0.0.256", "127.0.0.01", "mill_1", "-mill.local", "mill..local", ""}) {
        // A new fake for each text, so that the list of questions belongs to that text alone.
        FakeResolver names;
        EXPECT_THROW(static_cast<void>(upload({"--to", text}, names)), UsageError) << text;
        EXPECT_EQ(names.asked, QStringList()) << text;
    }
    FakeResolver names;
    try {
        static_cast<void>(upload({"--to", "127.0.0.1", "--to", "lathe.local:2222"}, names));
        // Reached only if nothing was thrown; without it the test would pass on a parser that
        // accepts the host.
        ADD_FAILURE() << "an unknown host was taken";
    } catch (const UnresolvedHostError& error) {
        EXPECT_EQ(error.host(), QStringLiteral("lathe.local"));
        EXPECT_EQ(error.description(), QStringLiteral("Host not found"));
    }
}

TEST(CliArguments, ProgressRetriesAndStandardInputAreRead)
{
    FakeResolver names;
    const UploadArguments plain = upload({"--to", "127.0.0.1"}, names);
    EXPECT_EQ(plain.progress, ProgressStyle::automatic);
    EXPECT_EQ(plain.retries, (Retries{0, 10s}));
    EXPECT_EQ(upload({"--to", "127.0.0.1", "--quiet"}, names).progress, ProgressStyle::none);
    EXPECT_EQ(upload({"--to", "127.0.0.1", "--progress=lines"}, names).progress, ProgressStyle::lines);
    EXPECT_EQ(upload({"--to", "127.0.0.1", "--progress", "bar"}, names).progress, ProgressStyle::bar);
    EXPECT_EQ(upload({"--to", "127.0.0.1", "--retry", "3"}, names).retries, (Retries{3, 10s}));
    // The wait is given in seconds and may have a fraction: 0.5 becomes 500 ms. With --retry
    // alone, as above, it stays at 10 s.
    EXPECT_EQ(upload({"--to", "127.0.0.1", "--retry", "2", "--retry-wait", "0.5"}, names).retries, (Retries{2, 500ms}));

    // Calls parsed() directly because upload() puts part.nc in as the file.
    const auto fromInput = std::get<UploadArguments>(
        parsed({"upload", "-", "--name", "from cam.nc", "--to", "127.0.0.1"}, names).command);
    EXPECT_EQ(fromInput.files, QStringList{"-"});
    EXPECT_EQ(fromInput.standardInputName, QStringLiteral("from cam.nc"));
}

TEST(CliArguments, HelpIsAskedForThreeWays)
{
    FakeResolver names;
    for (const auto& [arguments, command] : {std::pair{QStringList{"--help"}, ""}, std::pair{QStringList{"help"}, ""},
             std::pair{QStringList{"help", "upload"}, "upload"}, std::pair{QStringList{"upload", "--help"}, "upload"},
             std::pair{QStringList{"check", "-h"}, "check"}}) {
        // The expected value is wrapped in the variant type, so a command of another kind is a
        // plain mismatch and does not throw.
        EXPECT_EQ(parsed(arguments, names).command,
            (decltype(CliArguments::command){HelpArguments{QString::fromLatin1(command)}}))
            << arguments.join(' ').toStdString();
    }
    // Asking for help does not excuse an unknown command.
    EXPECT_THROW(static_cast<void>(parsed({"frob", "--help"}, names)), UsageError);
}

TEST(CliArguments, InspectTakesFilesJsonSvgAndARapidRate)
{
    FakeResolver names;
    const auto inspect = [&names](const QStringList& arguments) {
        return std::get<InspectArguments>(parsed(QStringList{"inspect"} + arguments, names).command);
    };
    EXPECT_EQ(inspect({"a.nc", "b.gcode"}),
        (InspectArguments{{"a.nc", "b.gcode"}, false, std::nullopt, JobSummary::defaultRapidMillimetresPerMinute}));
    EXPECT_EQ(
        inspect({"a.nc", "--json", "--rapid", "12000.5"}), (InspectArguments{{"a.nc"}, true, std::nullopt, 12000.5}));
    // The rate is written out here and named by its constant above, so the two checks together
    // hold the default at 5000. The dash belongs to --svg and is not taken for a file.
    EXPECT_EQ(inspect({"--svg", "-", "a.nc"}), (InspectArguments{{"a.nc"}, false, QStringLiteral("-"), 5000}));
    EXPECT_EQ(inspect({"a.nc", "b.nc", "--svg=pictures"}),
        (InspectArguments{{"a.nc", "b.nc"}, false, QStringLiteral("pictures"), 5000}));

    // Both ends of the rate's range are covered: 0 is already too low, and 2e6 reads as a number
    // but lies above 1000000. A dash for --svg clashes with a second file and with --json, since
    // standard output can take one result.
    const std::pair<QStringList, const char*> refused[] = {
        {{}, "inspect needs a FILE."},
        {{"-"}, "inspect reads files only, not standard input (-)."},
        {{"a.nc", "--rapid", "0"}, "--rapid needs a rate in mm/min above 0 and at most 1000000, not \"0\"."},
        {{"a.nc", "--rapid", "-5"}, "--rapid needs a rate in mm/min above 0 and at most 1000000, not \"-5\"."},
        {{"a.nc", "--rapid", "fast"}, "--rapid needs a rate in mm/min above 0 and at most 1000000, not \"fast\"."},
        {{"a.nc", "--rapid", "inf"}, "--rapid needs a rate in mm/min above 0 and at most 1000000, not \"inf\"."},
        {{"a.nc", "--rapid", "2e6"}, "--rapid needs a rate in mm/min above 0 and at most 1000000, not \"2e6\"."},
        {{"a.nc", "b.nc", "--svg", "-"}, "--svg - writes the picture of one FILE only."},
        {{"a.nc", "--svg", "-", "--json"}, "--svg - and --json would both write to standard output."},
        {{"a.nc", "--svg="}, "--svg needs a file, a folder or -."},
        {{"a.nc", "--to", "127.0.0.1"}, "--to does not apply to inspect."},
        {{"a.nc", "--quiet"}, "--quiet does not apply to inspect."},
        {{"a.nc", "--frob"}, "Unknown option 'frob'."},
    };
    for (const auto& [arguments, text] : refused) {
        try {
            static_cast<void>(parsed(QStringList{"inspect"} + arguments, names));
            ADD_FAILURE() << "taken: " << arguments.join(' ').toStdString();
        } catch (const UsageError& error) {
            EXPECT_EQ(error.description(), QString::fromUtf8(text)) << arguments.join(' ').toStdString();
        }
    }
    // inspect's options belong to it alone.
    EXPECT_THROW(static_cast<void>(upload({"--to", "127.0.0.1", "--rapid", "100"}, names)), UsageError);
    EXPECT_THROW(static_cast<void>(parsed({"check", "127.0.0.1", "--svg", "out.svg"}, names)), UsageError);
    // Help is given although no FILE is named, which would otherwise be refused.
    EXPECT_EQ(parsed({"inspect", "--help"}, names).command,
        (decltype(CliArguments::command){HelpArguments{QStringLiteral("inspect")}}));
}

} // namespace
} // namespace quorvel
