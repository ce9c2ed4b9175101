/*
 * Turns the program's raw arguments into one checked command and holds the help texts.
 * argumentsFromBytes gives a list of the form CliArguments::parse takes; parse reads it with one
 * QCommandLineParser that knows the options of all commands, and the branch of the command found
 * then refuses those it does not take. Whatever is wrong leaves as an exception: UsageError for
 * the arguments, UnresolvedHostError from the system's resolver. Host names go through the
 * HostResolver passed in, so parse itself is not tied to the network.
 */
#include "cli/CliArguments.h"

#include "base/AddressAndPort.h"
#include "base/EscapedText.h"
#include "base/IPv4Address.h"
#include "base/PortNumber.h"
#include "base/StrictUtf8.h"
#include "values/CncFilename.h"

#include <QCommandLineParser>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr quint16 defaultMachinePort = 2222;

// argumentsFromBytes keeps a byte that is not part of valid UTF-8 (always 0x80 or above: ASCII is
// valid) as U+DC00 + byte, that is U+DC80...U+DCFF.
constexpr char16_t keptByteBase = 0xDC00;

bool isKeptByte(QChar character)
{
    return character.unicode() >= keptByteBase + 0x80 && character.unicode() <= keptByteBase + 0xFF;
}

double positiveSeconds(const QString& option, const QString& text, double most)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > most) {
        throw UsageError(QStringLiteral("--%1 needs a number of seconds above 0, not \"%2\".").arg(option, text));
    }
    return seconds;
}

// The ceiling is a day: 86400 s, or 86,400,000 ms. Fractions are kept to the nearest millisecond,
// so "0.25" gives 250 ms and "1.5" gives 1500 ms.
std::chrono::milliseconds durationFromSeconds(const QString& option, const QString& text)
{
    return std::chrono::milliseconds(std::llround(positiveSeconds(option, text, 86400) * 1000));
}

// The parser accepts each option whatever the command, so a command's branch passes in the ones it
// does not take. An option newly added to commandLineOptions has to go into these lists too, or
// the other commands would accept it without effect. The first listed name that is set is the one
// reported.
void refuseOptions(const QCommandLineParser& parser, const QString& command, const QStringList& names)
{
    for (const QString& name : names) {
        if (parser.isSet(name)) {
            throw UsageError(QStringLiteral("--%1 does not apply to %2.").arg(name, command));
        }
    }
}

// count leaves out the command word, which is positional.at(0). For watch, with count 1, the list
// must hold exactly two entries; with three, at(2) is the first surplus one and is named in the
// error.
void expectArguments(const QStringList& positional, qsizetype count, const QString& missing)
{
    if (positional.size() < count + 1) {
        throw UsageError(missing);
    }
    if (positional.size() > count + 1) {
        throw UsageError(QStringLiteral("Unexpected argument \"%1\".").arg(positional.at(count + 1)));
    }
}

// Letters, digits and inner hyphens, at most 63 of them, in at most 253 characters. A name whose
// last label is all digits is an IPv4 address (written wrongly when it is not dotted decimal), so
// that "192.168.1" is refused rather than read as 192.168.0.1.
enum class HostKind { ipv4, name, numberNotIPv4, invalid };

HostKind hostKindOf(const QString& host)
{
    if (isDottedDecimalIPv4(host)) {
        return HostKind::ipv4;
    }
    // One trailing dot, the mark of a fully qualified name, is not counted: "mill.local." is
    // checked as "mill.local". A second one leaves an empty label, which is refused below.
    const QString name = host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host;
    if (name.isEmpty() || name.size() > 253) {
        return HostKind::invalid;
    }
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        const bool fits = !label.isEmpty() && label.size() <= 63 && !label.startsWith(QLatin1Char('-'))
            && !label.endsWith(QLatin1Char('-')) && std::all_of(label.cbegin(), label.cend(), [](QChar character) {
                   // isLetterOrNumber is true for letters of other scripts too, so the ASCII bound
                   // has to go with it: "fräse" is refused.
                   return character.unicode() < 0x80 && (character.isLetterOrNumber() || character == QLatin1Char('-'));
               });
        if (!fits) {
            return HostKind::invalid;
        }
    }
    const QString& last = labels.last();
    if (std::all_of(last.cbegin(), last.cend(), [](QChar character) { return character.isDigit(); })) {
        return HostKind::numberNotIPv4;
    }
    return HostKind::name;
}

ProgressStyle progressStyleOf(const QCommandLineParser& parser)
{
    if (parser.isSet("quiet") && parser.isSet("progress")) {
        throw UsageError(QStringLiteral("--quiet and --progress exclude each other."));
    }
    if (parser.isSet("quiet")) {
        return ProgressStyle::none;
    }
    if (!parser.isSet("progress")) {
        return ProgressStyle::automatic;
    }
    const QString style = parser.value("progress");
    if (style == QLatin1String("bar")) {
        return ProgressStyle::bar;
    }
    if (style == QLatin1String("lines")) {
        return ProgressStyle::lines;
    }
    if (style == QLatin1String("none")) {
        return ProgressStyle::none;
    }
    throw UsageError(QStringLiteral("--progress needs bar, lines or none, not \"%1\".").arg(style));
}

// Without --retry the fields keep the defaults of Retries. --retry-wait is checked against the
// presence of --retry, not its count, so --retry 0 --retry-wait 5 is accepted.
Retries retriesOf(const QCommandLineParser& parser)
{
    Retries retries;
    if (parser.isSet("retry")) {
        const QString text = parser.value("retry");
        bool ok = false;
        retries.count = text.toInt(&ok);
        // toInt would also take a sign or spaces around the number, as in "+5"; the digit test
        // refuses those. An empty value passes the digit test but has already failed in toInt.
        if (!ok || retries.count < 0 || retries.count > 1000
            || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); })) {
            throw UsageError(QStringLiteral("--retry needs a number of retries from 0 to 1000, not \"%1\".").arg(text));
        }
    }
    if (parser.isSet("retry-wait")) {
        if (!parser.isSet("retry")) {
            throw UsageError(QStringLiteral("--retry-wait applies only with --retry."));
        }
        retries.wait = durationFromSeconds(QStringLiteral("retry-wait"), parser.value("retry-wait"));
    }
    return retries;
}

// Each machine once: the same address and port given twice, or by two names, is one machine.
QList<Machine> machinesOf(const QStringList& targets, const HostResolver& resolve)
{
    QList<Machine> machines;
    for (const QString& target : targets) {
        const Machine machine = machineFromAddress(target, resolve);
        if (std::none_of(machines.cbegin(), machines.cend(),
                [&machine](const Machine& known) { return known.id() == machine.id(); })) {
            machines << machine;
        }
    }
    return machines;
}

// Leaves upload.machines for parse to fill from --to afterwards. Here only the presence of --to is
// checked, so a wrong option is reported before a host name is looked up.
UploadArguments uploadArgumentsOf(const QCommandLineParser& parser, const QStringList& positional)
{
    if (positional.size() < 2) {
        throw UsageError(QStringLiteral("upload needs a FILE."));
    }
    UploadArguments upload;
    upload.files = positional.mid(1);
    const qsizetype fromInput = upload.files.count(QStringLiteral("-"));
    if (fromInput > 1) {
        throw UsageError(QStringLiteral("Standard input (-) can be uploaded only once."));
    }
    if (fromInput == 1) {
        if (!parser.isSet("name")) {
            throw UsageError(QStringLiteral("upload - needs --name NAME, the job's file name."));
        }
        upload.standardInputName = parser.value("name");
        if (upload.standardInputName.contains(QLatin1Char('/'))) {
            throw UsageError(
                QStringLiteral("--name needs a file name without a folder, not \"%1\".").arg(upload.standardInputName));
        }
    } else if (parser.isSet("name")) {
        throw UsageError(QStringLiteral("--name applies only to standard input (-)."));
    }
    upload.progress = progressStyleOf(parser);
    upload.json = parser.isSet("json");
    upload.retries = retriesOf(parser);
    if (parser.values("to").isEmpty()) {
        throw UsageError(QStringLiteral("upload needs at least one --to HOST[:PORT]."));
    }
    return upload;
}

// The fastest rapid rate taken: a kilometre a minute, beyond any machine's.
constexpr double mostRapidMillimetresPerMinute = 1'000'000;

InspectArguments inspectArgumentsOf(const QCommandLineParser& parser, const QStringList& positional)
{
    if (positional.size() < 2) {
        throw UsageError(QStringLiteral("inspect needs a FILE."));
    }
    InspectArguments inspect;
    inspect.files = positional.mid(1);
    if (inspect.files.contains(QStringLiteral("-"))) {
        throw UsageError(QStringLiteral("inspect reads files only, not standard input (-)."));
    }
    inspect.json = parser.isSet("json");
    if (parser.isSet("svg")) {
        inspect.svg = parser.value("svg");
        if (inspect.svg->isEmpty()) {
            throw UsageError(QStringLiteral("--svg needs a file, a folder or -."));
        }
        // Whether OUT is a folder, which several FILEs need, cannot be told from the text, so only
        // the clashes visible in the arguments themselves are refused here.
        if (*inspect.svg == QLatin1String("-") && inspect.files.size() > 1) {
            throw UsageError(QStringLiteral("--svg - writes the picture of one FILE only."));
        }
        if (*inspect.svg == QLatin1String("-") && inspect.json) {
            throw UsageError(QStringLiteral("--svg - and --json would both write to standard output."));
        }
    }
    if (parser.isSet("rapid")) {
        const QString text = parser.value("rapid");
        bool ok = false;
        const double rate = text.toDouble(&ok);
        if (!ok || !std::isfinite(rate) || rate <= 0 || rate > mostRapidMillimetresPerMinute) {
            // Fixed notation without decimals prints 1000000; the default format of
            // QString::number would give 1e+06.
            throw UsageError(QStringLiteral("--rapid needs a rate in mm/min above 0 and at most %1, not \"%2\".")
                                 .arg(QString::number(mostRapidMillimetresPerMinute, 'f', 0), text));
        }
        inspect.rapidMillimetresPerMinute = rate;
    }
    return inspect;
}

// The help of a command that has one; a usage error for any other.
HelpArguments helpOf(const QString& command)
{
    // Called for its exception alone: an unknown command has to fail while parsing, and the text
    // itself is thrown away. An empty command passes and stands for the whole program's help.
    static_cast<void>(cliHelpText(command));
    return HelpArguments{command};
}

} // namespace

// The returned function makes its own io_context for each call and resolves synchronously, so it
// blocks its caller until the lookup ends and no context has to be run. Failures leave as
// UnresolvedHostError with the host as it was given.
HostResolver systemHostResolver()
{
    return [](const QString& host) {
        asio::io_context context;
        asio::ip::tcp::resolver resolver(context);
        asio::error_code error;
        const auto results = resolver.resolve(asio::ip::tcp::v4(), host.toStdString(), std::string(), error);
        if (error) {
            throw UnresolvedHostError(host, QString::fromStdString(error.message()));
        }
        for (const auto& entry : results) {
            if (entry.endpoint().address().is_v4()) {
                return QString::fromStdString(entry.endpoint().address().to_string());
            }
        }
        throw UnresolvedHostError(host, QStringLiteral("The host has no IPv4 address."));
    };
}

// The lookup comes last, after the colon count, the host and the port have been checked, so a
// malformed target does not reach the resolver. "mill:8080" gives the host mill, port 8080 and the
// address that resolve returns; "mill" alone gets port 2222. A dotted-decimal address is used as
// it stands, without calling resolve.
Machine machineFromAddress(const QString& text, const HostResolver& resolve)
{
    if (text.count(QLatin1Char(':')) > 1) {
        throw UsageError(QStringLiteral("\"%1\" is an IPv6 address: give an IPv4 address or a host name.").arg(text));
    }
    const AddressAndPort given = AddressAndPort::read(text);
    const HostKind kind = hostKindOf(given.address);
    if (kind == HostKind::numberNotIPv4) {
        throw UsageError(QStringLiteral("\"%1\" is not a dotted-decimal IPv4 address.").arg(given.address));
    }
    if (kind == HostKind::invalid) {
        throw UsageError(
            QStringLiteral("\"%1\" is neither a dotted-decimal IPv4 address nor a host name.").arg(given.address));
    }
    // portText without port means that something was given as a port but is not a valid one. With
    // neither, no port was given and the default applies below.
    if (given.portText && !given.port) {
        throw UsageError(
            QStringLiteral("\"%1\" is not a TCP port: give a number from 1 to 65535.").arg(*given.portText));
    }
    const QString address = kind == HostKind::ipv4 ? given.address : resolve(given.address);
    return Machine{
        given.address, std::nullopt, address, given.port.value_or(defaultMachinePort), ConnectionStatus::discovered};
}

namespace {

// The usage lines of one command and what it does.
struct CommandHelp {
    const char* command;
    // Each ends with a newline, because cliHelpText puts the usage blocks one after another with
    // nothing between them.
    const char* usage;
    // The part before the first blank line is the description shown in the program's own help, so
    // options have to follow that blank line to stay out of it. The text is read as Latin-1: keep
    // it to ASCII.
    const char* text;
};

// In the order the program's help lists them.
const CommandHelp commandHelps[] = {
    {"upload",
        "  quorvel-cli upload FILE... --to HOST[:PORT] [--to HOST[:PORT] ...]\n"
        "                     [--progress=bar|lines|none | --quiet] [--json] [--retry N [--retry-wait S]]\n"
        "  quorvel-cli upload - --name NAME --to HOST[:PORT] ...\n",
        "Uploads each FILE to every machine given, to all of them at once. HOST is a dotted-decimal\n"
        "IPv4 address or a host name (a .local name too), resolved to its IPv4 address; PORT defaults\n"
        "to 2222; a machine given twice gets the files once. Several files go one after another; a\n"
        "failure on a machine ends its batch, and the files after the one that failed are not sent\n"
        "to it. FILE \"-\" reads the job from standard input; --name gives it its file name.\n"
        "\n"
        "  --progress   bar: a bar per machine, redrawn in place; lines: plain lines; none: nothing.\n"
        "               Without it: a bar on a terminal, plain lines elsewhere and with TERM=dumb.\n"
        "  --quiet      The same as --progress=none.\n"
        "  --json       One JSON object per file and machine on standard output (name, address,\n"
        "               port, remotePath, bytesSent, totalBytes, seconds, outcome, error).\n"
        "  --retry N    Tries a machine that refused the connection, could not be reached or did\n"
        "               not answer the connect up to N more times, --retry-wait S seconds apart\n"
        "               (default 10). A machine that took the connection is never tried again.\n"},
    {"watch", "  quorvel-cli watch FOLDER --to HOST[:PORT] [--retry] [--progress=bar|lines|none | --quiet] [--json]\n",
        "Uploads every job file that is saved into FOLDER (or renamed into it) once its writer has\n"
        "closed it and it has not changed for 5 seconds, one line per file, until Ctrl-C. Files\n"
        "already there, subfolders, hidden files and names ending in ~, .tmp or .part are left\n"
        "alone; a file sent unchanged within 24 hours is skipped.\n"
        "\n"
        "  --retry      Tries a file again every 10 seconds, for up to an hour, while the machine\n"
        "               refuses or does not answer the connection, one line (or JSON object) per try.\n"
        "  --progress, --quiet and --json as for upload.\n"},
    {"discover", "  quorvel-cli discover [--seconds N] [--json] [--port N]\n",
        "Lists the machines that announce themselves on UDP port 3333 within N seconds (default 3),\n"
        "one line each: NAME, ADDRESS:PORT and STATUS separated by tabs, or with --json each machine\n"
        "as one JSON object (name, address, port, status). --port listens on another UDP port.\n"},
    {"check", "  quorvel-cli check HOST[:PORT] [--json]\n",
        "Tells whether a machine accepts a connection: \"connected\", or why not. --json prints one\n"
        "JSON object (name, address, port, outcome, error).\n"},
    {"inspect", "  quorvel-cli inspect FILE... [--json] [--svg OUT] [--rapid MM_PER_MIN]\n",
        "Reads each job FILE as G-code and prints what it holds, without sending anything: units,\n"
        "extents of the cutting and the rapid moves, lowest Z, tools, largest spindle speed and\n"
        "feed, lines, motion blocks, the estimated time, the first comments and the warnings, a\n"
        "block per file. A FILE that is not a job file, cannot be read or is not G-code is told on\n"
        "stderr and makes the exit status 1; the other files are still read. Standard input (-)\n"
        "is not read: save the job into a file first.\n"
        "\n"
        "  --json       One JSON object per file on standard output (file, units, cuttingExtents,\n"
        "               rapidExtents, lowestZ, tools, largestSpindleSpeed, largestFeed, lines,\n"
        "               motionBlocks, estimatedSeconds, comments, warnings, svg, error).\n"
        "  --svg OUT    Draws the toolpath (top and side view) as SVG: into the existing folder\n"
        "               OUT, as OUT/NAME.svg for FILE NAME.nc, which several FILEs need; else\n"
        "               into the file OUT, or standard output for -, which then holds the picture\n"
        "               only.\n"
        "  --rapid MM_PER_MIN\n"
        "               The rate of rapid moves in the estimated time (default 5000).\n"},
    {"help", "  quorvel-cli help [COMMAND]\n",
        "Shows the help of COMMAND (upload, watch, discover, check or inspect), or of the whole program.\n"},
};

const QString commonHelp
    = QStringLiteral("  --verbose    Shows the engine's log lines on stderr.\n"
                     "\n"
                     "Exit status: 0 success, 1 failure, 2 a usage error or an invalid file or address\n"
                     "(inspect: 1 for a FILE that is no job file or not G-code), 130 interrupted.\n");

} // namespace

// An empty command gives the whole program's help, any other the help of that one command. Names
// are compared with case, so "Upload" is unknown. helpOf relies on the throw to check a name
// during parsing.
QString cliHelpText(const QString& command)
{
    if (!command.isEmpty()) {
        for (const CommandHelp& help : commandHelps) {
            if (command == QLatin1String(help.command)) {
                return QStringLiteral("Usage:\n") + QLatin1String(help.usage) + QLatin1Char('\n')
                    + QLatin1String(help.text) + QLatin1Char('\n') + commonHelp;
            }
        }
        throw UsageError(
            QStringLiteral("No help for \"%1\": use upload, watch, discover, check or inspect.").arg(command));
    }
    QString text = QStringLiteral("Usage:\n");
    for (const CommandHelp& help : commandHelps) {
        text += QLatin1String(help.usage);
    }
    // arg() works on this literal alone, not on the usage lines gathered before it, so a percent
    // sign in those would stay as it is.
    text += QStringLiteral("  quorvel-cli --help | --version\n"
                           "\n"
                           "Sends CNC job files (.nc, .cnc, .gcode) into %1 of CNC machines, and shows what\n"
                           "they hold.\n"
                           "\n")
                .arg(QLatin1String(CncFilename::remoteFolder));
    for (const CommandHelp& help : commandHelps) {
        text += QStringLiteral("%1\n").arg(QLatin1String(help.command));
        // What the command does, without its options.
        const QString description = QString::fromLatin1(help.text).section(QStringLiteral("\n\n"), 0, 0);
        // The description ends at the first blank line; a text without one, such as discover's, is
        // taken whole. Skipping empty parts drops the piece after a closing newline, which would
        // otherwise print as a line of two spaces.
        for (const QString& line : description.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
        }
    }
    return text + QStringLiteral("\nquorvel-cli help COMMAND shows each command's options.\n\n") + commonHelp;
}

// Decodes one character at a time, so that a bad byte does not spoil the rest of its argument. The
// bytes of "caf", then 0xE9, then "x" become "caf", U+DCE9 and "x": 0xE9 decodes neither alone nor
// with the byte after it.
QStringList argumentsFromBytes(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        const QByteArrayView bytes(argv[index]);
        QString text;
        qsizetype at = 0;
        while (at < bytes.size()) {
            // A sequence is at most 4 bytes long, and no shorter start of one decodes.
            std::optional<QString> decoded;
            qsizetype length = 1;
            // Tries one byte, then two, up to four or the end of the argument. The step ++length
            // still runs after a success, so length ends one too high: for the two bytes C3 A9 it
            // is 3, and at moves on by 2.
            for (; length <= 4 && at + length <= bytes.size() && !decoded; ++length) {
                decoded = decodeStrictUtf8(bytes.sliced(at, length));
            }
            if (decoded) {
                text += *decoded;
                at += length - 1;
            } else {
                // Only this one byte is kept; the bytes after it get their own try. A cut-off E2
                // 82 at the end thus becomes U+DCE2 U+DC82. Without the cast, a byte of 0x80 or
                // above would be negative where char is signed.
                text += QChar(char16_t(keptByteBase + static_cast<unsigned char>(bytes.at(at))));
                ++at;
            }
        }
        arguments << text;
    }
    return arguments;
}

bool holdsBytesNotUtf8(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isKeptByte);
}

// Splits the text at the kept bytes. The runs between them go through escapedControlCharacters; a
// kept byte is written as \x and two hex digits, so U+DCE9 becomes \xe9. These escapes are added
// to the result directly and are not escaped a second time.
QString terminalText(const QString& text)
{
    QString result;
    qsizetype start = 0;
    // The loop goes one step past the last character so that the final run is written too; in that
    // step there is no character to escape.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !isKeptByte(text.at(at))) {
            continue;
        }
        result += escapedControlCharacters(text.sliced(start, at - start));
        if (at < text.size()) {
            result += QStringLiteral("\\x%1").arg(uint(text.at(at).unicode() - keptByteBase), 2, 16, QLatin1Char('0'));
        }
        start = at + 1;
    }
    return result;
}

namespace {

// Every option of every command; the parser says which ones a command may not take.
QList<QCommandLineOption> commandLineOptions()
{
    // An option with a third text takes a value, and takeWatchRetry relies on that to know which
    // arguments to step over. cliHelpText does not use the descriptions here, so a new option has
    // to be described in commandHelps as well.
    return {
        {QStringList{"h", "help"}, "Show the help."},
        {"version", "Show the version."},
        {"verbose", "Show log lines."},
        {"to", "Machine address.", "HOST[:PORT]"},
        {"quiet", "No progress lines."},
        {"progress", "Progress style.", "STYLE"},
        {"retry", "Retries of a connection.", "N"},
        {"retry-wait", "Wait between retries.", "S"},
        {"name", "Name of standard input's job.", "NAME"},
        {"seconds", "Listening time.", "N"},
        {"json", "JSON lines."},
        {"port", "UDP port to listen on.", "N"},
        {"svg", "Toolpath picture.", "OUT"},
        {"rapid", "Rapid rate of the time estimate.", "MM_PER_MIN"},
    };
}

// watch takes --retry as a switch (upload takes it with a count): it is taken out before parsing.
bool takeWatchRetry(QStringList& arguments, const QList<QCommandLineOption>& options)
{
    // Looks for the command: the first argument that is neither an option nor the value of one. In
    // "--to mill watch jobs --retry" it steps over mill, which follows an option with a value, and
    // reaches watch. "--to=mill" needs no such step, as the value is in the same argument.
    QStringList valueOptions;
    for (const QCommandLineOption& option : options) {
        if (!option.valueName().isEmpty()) {
            for (const QString& name : option.names()) {
                valueOptions << QStringLiteral("--") + name;
            }
        }
    }
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments.at(at);
        if (valueOptions.contains(argument)) {
            ++at;
        } else if (!argument.startsWith(u'-')) {
            // The name is compared first, so upload keeps its --retry and the count after it. Only
            // the bare switch is removed: --retry=3 stays in the list, and parse then refuses it
            // for watch.
            return argument == QLatin1String("watch") && arguments.removeAll(QStringLiteral("--retry")) > 0;
        }
    }
    return false;
}

} // namespace

CliArguments CliArguments::parse(const QStringList& givenArguments, const HostResolver& resolve)
{
    QStringList arguments = givenArguments;
    const QList<QCommandLineOption> options = commandLineOptions();
    const bool watchRetry = takeWatchRetry(arguments, options);
    QCommandLineParser parser;
    parser.addOptions(options);
    // parse() only reports a failure, unlike process(), which would end the program itself; here
    // the caller gets a UsageError.
    if (!parser.parse(arguments)) {
        throw UsageError(parser.errorText());
    }

    CliArguments result;
    result.verbose = parser.isSet("verbose");
    const QStringList positional = parser.positionalArguments();
    // Comes before the checks of the command's own arguments, so "upload --help" works without a
    // FILE or --to.
    if (parser.isSet("help")) {
        // `upload --help` is the help of upload, `--help` alone the program's.
        const QString command = positional.isEmpty() ? QString() : positional.first();
        // For "help --help" the command word is not looked up, so the program's help is shown;
        // "help help" shows that of the help command.
        result.command = helpOf(command == QLatin1String("help") ? QString() : command);
        return result;
    }
    if (parser.isSet("version")) {
        result.command = VersionArguments{};
        return result;
    }

    if (positional.isEmpty()) {
        throw UsageError(QStringLiteral("Missing command: upload, watch, discover, check, inspect or help."));
    }
    const QString& command = positional.first();
    // What watch, discover, check and help refuse alike. upload and inspect each take some of
    // these, so their branches spell out their own lists. retry matters for watch too: its bare
    // switch is already gone, so what is still set is the form with a value.
    const QStringList uploadAndInspectOnly{"retry", "retry-wait", "name", "svg", "rapid"};
    if (command == QLatin1String("upload")) {
        refuseOptions(parser, command, {"seconds", "port", "svg", "rapid"});
        UploadArguments upload = uploadArgumentsOf(parser, positional);
        // Left until the options have been checked, because resolving names can wait on the
        // network.
        upload.machines = machinesOf(parser.values("to"), resolve);
        result.command = upload;
    } else if (command == QLatin1String("watch")) {
        refuseOptions(parser, command, QStringList{"seconds", "port"} + uploadAndInspectOnly);
        expectArguments(positional, 1, QStringLiteral("watch needs a FOLDER."));
        const QStringList targets = parser.values("to");
        // values() holds one entry for each --to, so the same machine given twice is refused here,
        // unlike for upload.
        if (targets.size() != 1) {
            throw UsageError(QStringLiteral("watch needs one --to HOST[:PORT]."));
        }
        const ProgressStyle progress = progressStyleOf(parser);
        result.command = WatchArguments{
            positional.at(1), machineFromAddress(targets.front(), resolve), progress, parser.isSet("json"), watchRetry};
    } else if (command == QLatin1String("discover")) {
        refuseOptions(parser, command, QStringList{"to", "quiet", "progress"} + uploadAndInspectOnly);
        // No text for a missing argument is needed: with count 0 only an empty list would be too
        // short, and that was refused above.
        expectArguments(positional, 0, QString());
        DiscoverArguments discover;
        if (parser.isSet("seconds")) {
            discover.duration = durationFromSeconds(QStringLiteral("seconds"), parser.value("seconds"));
        }
        discover.json = parser.isSet("json");
        if (parser.isSet("port")) {
            // An unset port also stands for no --port at all, so an unusable value has to throw
            // rather than be left unset.
            discover.port = parsePort(parser.value("port"));
            if (!discover.port) {
                throw UsageError(
                    QStringLiteral("--port needs a UDP port from 1 to 65535, not \"%1\".").arg(parser.value("port")));
            }
        }
        result.command = discover;
    } else if (command == QLatin1String("check")) {
        refuseOptions(
            parser, command, QStringList{"to", "quiet", "progress", "seconds", "port"} + uploadAndInspectOnly);
        expectArguments(positional, 1, QStringLiteral("check needs a HOST[:PORT]."));
        result.command = CheckArguments{machineFromAddress(positional.at(1), resolve), parser.isSet("json")};
    } else if (command == QLatin1String("inspect")) {
        refuseOptions(parser, command, {"to", "quiet", "progress", "seconds", "port", "retry", "retry-wait", "name"});
        result.command = inspectArgumentsOf(parser, positional);
    } else if (command == QLatin1String("help")) {
        refuseOptions(
            parser, command, QStringList{"to", "quiet", "progress", "seconds", "json", "port"} + uploadAndInspectOnly);
        // expectArguments does not fit here: COMMAND may be left out, so one entry and two are
        // both right.
        if (positional.size() > 2) {
            throw UsageError(QStringLiteral("Unexpected argument \"%1\".").arg(positional.at(2)));
        }
        result.command = helpOf(positional.size() == 2 ? positional.at(1) : QString());
    } else {
        throw UsageError(QStringLiteral("Unknown command \"%1\": use upload, watch, discover, check, inspect or help.")
                             .arg(command));
    }
    return result;
}

} // namespace quorvel
