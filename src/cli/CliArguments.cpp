#include "cli/CliArguments.h"

#include "base/AddressAndPort.h"
#include "base/EscapedText.h"
#include "base/PortNumber.h"
#include "base/StrictUtf8.h"
#include "values/CncFilename.h"

#include <QCommandLineParser>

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

std::chrono::milliseconds durationFromSeconds(const QString& text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
        throw UsageError(QStringLiteral("--seconds needs a number of seconds above 0, not \"%1\".").arg(text));
    }
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

void refuseOptions(const QCommandLineParser& parser, const QString& command, const QStringList& names)
{
    for (const QString& name : names) {
        if (parser.isSet(name)) {
            throw UsageError(QStringLiteral("--%1 does not apply to %2.").arg(name, command));
        }
    }
}

void expectArguments(const QStringList& positional, qsizetype count, const QString& missing)
{
    if (positional.size() < count + 1) {
        throw UsageError(missing);
    }
    if (positional.size() > count + 1) {
        throw UsageError(QStringLiteral("Unexpected argument \"%1\".").arg(positional.at(count + 1)));
    }
}

} // namespace

Machine machineFromAddress(const QString& text)
{
    const AddressAndPort given = AddressAndPort::read(text);
    if (given.fault == AddressAndPort::Fault::address) {
        throw UsageError(QStringLiteral("\"%1\" is not a dotted-decimal IPv4 address.").arg(given.address));
    }
    if (given.fault == AddressAndPort::Fault::port) {
        throw UsageError(
            QStringLiteral("\"%1\" is not a TCP port: give a number from 1 to 65535.").arg(*given.portText));
    }
    return Machine{given.address, std::nullopt, given.address, given.port.value_or(defaultMachinePort),
        ConnectionStatus::discovered};
}

QString cliHelpText()
{
    return QStringLiteral("Usage:\n"
                          "  quorvel-cli upload FILE --to ADDRESS[:PORT] [--to ADDRESS[:PORT] ...] [--quiet]\n"
                          "  quorvel-cli upload FILE... --to ADDRESS[:PORT] ... [--quiet] [--json]\n"
                          "  quorvel-cli watch FOLDER --to ADDRESS[:PORT] [--retry] [--quiet] [--json]\n"
                          "  quorvel-cli discover [--seconds N] [--json] [--port N]\n"
                          "  quorvel-cli check ADDRESS[:PORT]\n"
                          "  quorvel-cli --help | --version\n"
                          "\n"
                          "Sends CNC job files (.nc, .cnc, .gcode) into %1 of CNC machines.\n"
                          "\n"
                          "  upload    Uploads FILE to every machine given, in parallel. PORT defaults to 2222.\n"
                          "            Several files go one after another; a failure on a machine ends its\n"
                          "            batch, and the files after the one that failed are not sent to it.\n"
                          "            --quiet shows no progress lines. --json prints one JSON object per\n"
                          "            file and machine (name, address, remotePath, bytes, seconds, outcome,\n"
                          "            error) instead of the lines for people.\n"
                          "  watch     Uploads every job file that is saved into FOLDER (or renamed into it)\n"
                          "            once its writer has closed it and it has not changed for 5 seconds,\n"
                          "            one line per file, until Ctrl-C. Files already there, subfolders,\n"
                          "            hidden files and names ending in ~, .tmp or .part are left alone; a\n"
                          "            file sent unchanged within 24 hours is skipped. --retry tries a file\n"
                          "            again every 10 seconds, for up to an hour, while the machine refuses\n"
                          "            or does not answer the connection, one line (or JSON object) per try.\n"
                          "  discover  Lists the machines that announce themselves on UDP port 3333 within N\n"
                          "            seconds (default 3), one line each: NAME, ADDRESS:PORT and STATUS separated\n"
                          "            by tabs, or with --json each machine as one JSON object. --port listens\n"
                          "            on another UDP port.\n"
                          "  check     Tells whether a machine accepts a connection.\n"
                          "\n"
                          "  --verbose shows the upload's log lines on stderr.\n"
                          "\n"
                          "Exit status: 0 success, 1 failure, 2 a usage error or an invalid file or address,\n"
                          "130 interrupted.\n")
        .arg(QLatin1String(CncFilename::remoteFolder));
}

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
            for (; length <= 4 && at + length <= bytes.size() && !decoded; ++length) {
                decoded = decodeStrictUtf8(bytes.sliced(at, length));
            }
            if (decoded) {
                text += *decoded;
                at += length - 1;
            } else {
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

QString terminalText(const QString& text)
{
    QString result;
    qsizetype start = 0;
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

// watch takes --retry as a switch (upload takes it with a count): it is taken out before parsing.
bool takeWatchRetry(QStringList& arguments)
{
    const QStringList valueOptions{QStringLiteral("--to"), QStringLiteral("--seconds"), QStringLiteral("--port")};
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments.at(at);
        if (valueOptions.contains(argument)) {
            ++at;
        } else if (!argument.startsWith(u'-')) {
            return argument == QLatin1String("watch") && arguments.removeAll(QStringLiteral("--retry")) > 0;
        }
    }
    return false;
}

} // namespace

CliArguments CliArguments::parse(const QStringList& givenArguments)
{
    QStringList arguments = givenArguments;
    const bool watchRetry = takeWatchRetry(arguments);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringList{"h", "help"}, "Show the help."},
        {"version", "Show the version."},
        {"verbose", "Show log lines."},
        {"to", "Machine address.", "ADDRESS[:PORT]"},
        {"quiet", "No progress lines."},
        {"seconds", "Listening time.", "N"},
        {"json", "JSON lines."},
        {"port", "UDP port to listen on.", "N"},
    });
    if (!parser.parse(arguments)) {
        throw UsageError(parser.errorText());
    }

    CliArguments result;
    result.verbose = parser.isSet("verbose");
    if (parser.isSet("help")) {
        result.command = HelpArguments{};
        return result;
    }
    if (parser.isSet("version")) {
        result.command = VersionArguments{};
        return result;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        throw UsageError(QStringLiteral("Missing command: upload, watch, discover or check."));
    }
    const QString& command = positional.first();
    if (command == QLatin1String("upload")) {
        refuseOptions(parser, command, {"seconds", "port"});
        if (positional.size() < 2) {
            throw UsageError(QStringLiteral("upload needs a FILE."));
        }
        UploadArguments upload;
        upload.files = positional.mid(1);
        upload.quiet = parser.isSet("quiet");
        upload.json = parser.isSet("json");
        const QStringList targets = parser.values("to");
        if (targets.isEmpty()) {
            throw UsageError(QStringLiteral("upload needs at least one --to ADDRESS[:PORT]."));
        }
        for (const QString& target : targets) {
            upload.machines << machineFromAddress(target);
        }
        result.command = upload;
    } else if (command == QLatin1String("watch")) {
        refuseOptions(parser, command, {"seconds", "port"});
        expectArguments(positional, 1, QStringLiteral("watch needs a FOLDER."));
        const QStringList targets = parser.values("to");
        if (targets.size() != 1) {
            throw UsageError(QStringLiteral("watch needs one --to ADDRESS[:PORT]."));
        }
        result.command = WatchArguments{positional.at(1), machineFromAddress(targets.front()), parser.isSet("quiet"),
            parser.isSet("json"), watchRetry};
    } else if (command == QLatin1String("discover")) {
        refuseOptions(parser, command, {"to", "quiet"});
        expectArguments(positional, 0, QString());
        DiscoverArguments discover;
        if (parser.isSet("seconds")) {
            discover.duration = durationFromSeconds(parser.value("seconds"));
        }
        discover.json = parser.isSet("json");
        if (parser.isSet("port")) {
            discover.port = parsePort(parser.value("port"));
            if (!discover.port) {
                throw UsageError(
                    QStringLiteral("--port needs a UDP port from 1 to 65535, not \"%1\".").arg(parser.value("port")));
            }
        }
        result.command = discover;
    } else if (command == QLatin1String("check")) {
        refuseOptions(parser, command, {"to", "quiet", "seconds", "json", "port"});
        expectArguments(positional, 1, QStringLiteral("check needs an ADDRESS[:PORT]."));
        result.command = CheckArguments{machineFromAddress(positional.at(1))};
    } else {
        throw UsageError(QStringLiteral("Unknown command \"%1\": use upload, watch, discover or check.").arg(command));
    }
    return result;
}

} // namespace quorvel
