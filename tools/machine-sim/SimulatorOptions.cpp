/*
 * Turns the argument list into either a filled SimulatorOptions or a text with an exit status. The
 * option table is parsed first, then help, version and stray arguments are answered in that order,
 * and only then are the values read one by one. The small readers check ranges and spellings and
 * throw BadValue, which the parsing function catches and turns into a message with status 2.
 * Options that are not given keep the defaults of the struct.
 */
#include "SimulatorOptions.h"

#include "QuorvelConfig.h"
#include "base/AddressAndPort.h"
#include "base/PortNumber.h"

#include <QCommandLineParser>

#include <limits>
#include <stdexcept>

namespace quorvel::sim {

namespace {

// Thrown while reading option values; its text names the option and the value.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both bounds are inclusive. With least 1 and most 1024, "1024" is returned, while "2000", "0",
// "abc" and an empty text throw.
int readCount(const QCommandLineParser& parser, const QString& name, int least, int most)
{
    // toInt gives 0 for unreadable text, which would pass as a real 0 where least is 0; only ok
    // tells the two apart.
    bool ok = false;
    const QString text = parser.value(name);
    const int value = text.toInt(&ok);
    if (!ok || value < least || value > most) {
        // The user's text is filled in last, so a "%1" inside it is not taken for a placeholder by
        // a later arg().
        throw BadValue(QStringLiteral("--%1 needs a whole number from %2 to %3, not \"%4\".")
                           .arg(name)
                           .arg(least)
                           .arg(most)
                           .arg(text)
                           .toStdString());
    }
    return value;
}

// Keeps "not given" apart from 0: an absent option gives nothing, while "--cancel-after 0" gives a
// 0 that is due before the first chunk is asked for.
std::optional<int> readOptionalCount(const QCommandLineParser& parser, const QString& name)
{
    if (!parser.isSet(name)) {
        return std::nullopt;
    }
    return readCount(parser, name, 0, std::numeric_limits<int>::max());
}

// "ADDRESS:PORT", or a bare PORT on the host given already.
void readHostAndPort(const QString& text, QString& host, quint16& port)
{
    // A bare port is tried first, so "4000" is not read as an address: it sets port to 4000 and
    // leaves host as the caller passed it.
    const std::optional<quint16> bare = parsePort(text);
    const AddressAndPort given = bare ? AddressAndPort{} : AddressAndPort::read(text);
    // An address without a port is refused as well, so the dereference of given.port below is
    // valid. The throw comes before host or port is changed.
    if (!bare && (given.fault != AddressAndPort::Fault::none || !given.port)) {
        throw BadValue(QStringLiteral("--announce-to needs PORT or ADDRESS:PORT, not \"%1\".").arg(text).toStdString());
    }
    if (bare) {
        port = *bare;
        return;
    }
    host = given.address;
    port = *given.port;
}

// Matches the whole word and its case, so "Ascending" is refused like any unknown word.
ChunkOrder readOrder(const QString& text)
{
    if (text == QLatin1String("ascending")) {
        return ChunkOrder::ascending;
    }
    if (text == QLatin1String("descending")) {
        return ChunkOrder::descending;
    }
    if (text == QLatin1String("shuffled")) {
        return ChunkOrder::shuffled;
    }
    throw BadValue(QStringLiteral("--order is ascending, descending or shuffled, not \"%1\".").arg(text).toStdString());
}

} // namespace

// Expects the program's name as the first argument, which QCommandLineParser skips. The caller
// tells the outcomes apart by options: it is set only when the values were read without an error;
// otherwise message holds the text to print, with status 0 for help and version and 2 for
// mistakes.
SimulatorCommandLine parseSimulatorCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated CNC machine: accepts uploads into FOLDER over the machine's framed TCP protocol."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, "Show this help.");
    const QCommandLineOption version(QStringLiteral("version"), "Show the version.");
    // An entry with a value name such as "PORT" takes a value, one without is a plain switch. The
    // names are looked up again as strings below, so renaming an option means changing both
    // places.
    parser.addOptions({
        help,
        version,
        {"listen", "Address to listen on (default 127.0.0.1).", "ADDRESS"},
        {"port", "TCP port; 0 picks a free one and prints it (default 0).", "PORT"},
        {"folder", "Where received files are written (default: the current folder).", "FOLDER"},
        {"log", "Write one line per received packet to FILE.", "FILE"},
        {"once", "Exit after the first upload has ended (status 0 when the file was stored)."},
        {"ftype", "File type reported to the capability query (default gcode).", "TYPE"},
        {"no-capability", "Leave the capability query unanswered."},
        {"order", "Chunk order: ascending, descending or shuffled.", "ORDER"},
        {"seed", "Seed of the shuffled order and of the junk bytes.", "N"},
        {"ask-digest", "Ask for the digest again after the upload command."},
        {"repeat-every", "Ask for every K-th chunk twice.", "K"},
        {"retry-every", "Send a retry after every K-th chunk.", "K"},
        {"coalesce", "Send N requests in one write.", "N"},
        {"chatter", "Send a status text before every request."},
        {"junk", "Send junk bytes and damaged frames before every packet."},
        {"split", "Write frames in pieces of N bytes.", "N"},
        {"latency", "Send each write MS milliseconds after the bytes it answers arrived.", "MS"},
        {"silent-after", "Fall silent after K chunks.", "K"},
        {"cancel-after", "Cancel the transfer after K chunks.", "K"},
        {"close-after", "Close the connection after K chunks.", "K"},
        {"invalid-chunk-after", "Ask for a chunk beyond the last after K chunks.", "K"},
        {"end-after", "Report the end of the file after K chunks, without asking for the rest.", "K"},
        {"check-time", "Take MS milliseconds to check the whole file before reporting its end.", "MS"},
        {"announce", "Announce the machine by UDP."},
        {"announce-to", "Where announcements go: PORT on 127.0.0.1, or ADDRESS:PORT (default 127.0.0.1:3333).",
            "[ADDRESS:]PORT"},
        {"announce-interval", "Milliseconds between announcements (default 1000).", "MS"},
        {"name", "Name in the announcements.", "NAME"},
        {"busy", "Announce the machine as busy."},
    });

    SimulatorCommandLine result;
    // parse() only reports a mistake, where process() would print it and end the program itself.
    // It runs before the help check, so an unknown option next to --help still gives status 2.
    if (!parser.parse(arguments)) {
        result.message = parser.errorText();
        result.exitStatus = 2;
        return result;
    }
    if (parser.isSet(help)) {
        // Without a QCoreApplication the parser cannot know the program's name.
        result.message = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("quorvel-sim"));
        return result;
    }
    if (parser.isSet(version)) {
        result.message = QStringLiteral("quorvel-sim %1").arg(QString::fromUtf8(config::version));
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.message = QStringLiteral("Unexpected argument \"%1\".").arg(parser.positionalArguments().first());
        result.exitStatus = 2;
        return result;
    }

    try {
        // Filled as a local and copied to the result only at the end, so a bad value halfway
        // leaves result.options empty.
        SimulatorOptions options;
        // The isSet checks keep the struct's defaults: value() gives an empty text for an option
        // that was not given, and readCount would refuse that. For an option given twice, value()
        // returns the last one.
        if (parser.isSet("listen")) {
            options.listenAddress = parser.value("listen");
        }
        if (parser.isSet("port")) {
            // The range is that of quint16, so the cast loses nothing.
            options.port = static_cast<quint16>(readCount(parser, "port", 0, 65535));
        }
        if (parser.isSet("folder")) {
            options.folder = parser.value("folder");
        }
        if (parser.isSet("log")) {
            options.logPath = parser.value("log");
        }
        // Switches need no check of their own, since an absent one gives false, the same as its
        // default.
        options.once = parser.isSet("once");
        if (parser.isSet("ftype")) {
            options.fileType = parser.value("ftype");
        }
        // Comes after ftype, so it wins when both are given, in whichever order they stand on the
        // command line.
        if (parser.isSet("no-capability")) {
            options.fileType.reset();
        }
        if (parser.isSet("order")) {
            options.order = readOrder(parser.value("order"));
        }
        if (parser.isSet("seed")) {
            // readCount works in int, so seeds end at 2147483647 and the cast cannot change the
            // value.
            options.seed = static_cast<quint32>(readCount(parser, "seed", 0, std::numeric_limits<int>::max()));
        }
        options.askDigest = parser.isSet("ask-digest");
        if (parser.isSet("repeat-every")) {
            // Starts at 1 because 0 is the field's default and stands for an option that was not
            // given. The same holds for retry-every and split.
            options.repeatEvery = readCount(parser, "repeat-every", 1, std::numeric_limits<int>::max());
        }
        if (parser.isSet("retry-every")) {
            options.retryEvery = readCount(parser, "retry-every", 1, std::numeric_limits<int>::max());
        }
        if (parser.isSet("coalesce")) {
            options.requestsPerWrite = readCount(parser, "coalesce", 1, 1024);
        }
        options.chatter = parser.isSet("chatter");
        options.junk = parser.isSet("junk");
        if (parser.isSet("split")) {
            options.pieceSize = readCount(parser, "split", 1, 65536);
        }
        if (parser.isSet("latency")) {
            options.latency = std::chrono::milliseconds(readCount(parser, "latency", 0, 60000));
        }
        // These five are read independently of one another, so several may be set in one run.
        options.silentAfter = readOptionalCount(parser, "silent-after");
        options.cancelAfter = readOptionalCount(parser, "cancel-after");
        options.closeAfter = readOptionalCount(parser, "close-after");
        options.invalidChunkAfter = readOptionalCount(parser, "invalid-chunk-after");
        options.endAfter = readOptionalCount(parser, "end-after");
        if (parser.isSet("check-time")) {
            // At most one hour, 3600000 milliseconds.
            options.checkTime = std::chrono::milliseconds(readCount(parser, "check-time", 0, 3600 * 1000));
        }
        // Giving a target is enough to switch announcements on. The interval, name and busy
        // options do not do so by themselves.
        options.announce = parser.isSet("announce") || parser.isSet("announce-to");
        if (parser.isSet("announce-to")) {
            // A bare port changes announcePort only, and announceHost keeps its default.
            readHostAndPort(parser.value("announce-to"), options.announceHost, options.announcePort);
        }
        if (parser.isSet("announce-interval")) {
            options.announceInterval
                = std::chrono::milliseconds(readCount(parser, "announce-interval", 1, 3600 * 1000));
        }
        if (parser.isSet("name")) {
            options.name = parser.value("name");
        }
        options.busy = parser.isSet("busy");
        result.options = options;
    } catch (const BadValue& error) {
        result.message = QString::fromStdString(error.what());
        result.exitStatus = 2;
    }
    return result;
}

} // namespace quorvel::sim
