#pragma once

#include "base/QuorvelError.h"
#include "gcode/JobSummary.h"
#include "values/Machine.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

// A mistake on the command line; the text names it.
class UsageError final : public QuorvelError {
public:
    explicit UsageError(QString text) : text_(std::move(text)) { }
    [[nodiscard]] QString description() const override { return text_; }

private:
    QString text_;
};

// A host name of --to that the resolver could not turn into an IPv4 address.
class UnresolvedHostError final : public QuorvelError {
public:
    UnresolvedHostError(QString host, QString reason) : host_(std::move(host)), reason_(std::move(reason)) { }
    [[nodiscard]] const QString& host() const { return host_; }
    [[nodiscard]] QString description() const override { return reason_; }

private:
    QString host_;
    QString reason_;
};

// How the transfers show their progress on stderr.
enum class ProgressStyle {
    // A bar per machine redrawn in place on a terminal, plain lines anywhere else.
    automatic,
    bar,
    lines,
    none,
};

// Connection failures (refused, unreachable, no answer to the connect) tried again: `count` more
// attempts, `wait` apart. Nothing is tried again once the machine took the connection.
struct Retries {
    int count = 0;
    std::chrono::milliseconds wait{10000};

    bool operator==(const Retries&) const = default;
};

struct UploadArguments {
    // To every machine at once, to each one after another. "-" is standard input.
    QStringList files;
    // The name standard input's job goes by.
    QString standardInputName;
    // Each machine once, in the order first given.
    QList<Machine> machines;
    ProgressStyle progress = ProgressStyle::automatic;
    // One JSON object per file and machine on stdout instead of the lines for people.
    bool json = false;
    Retries retries;

    bool operator==(const UploadArguments&) const = default;
};

struct DiscoverArguments {
    std::chrono::milliseconds duration{3000};
    bool json = false;
    // The UDP port to listen on; nothing means the one machines announce to.
    std::optional<quint16> port;

    bool operator==(const DiscoverArguments&) const = default;
};

struct CheckArguments {
    Machine machine;
    bool json = false;

    bool operator==(const CheckArguments&) const = default;
};

struct WatchArguments {
    QString folder;
    Machine machine;
    ProgressStyle progress = ProgressStyle::automatic;
    bool json = false;
    // A file whose machine did not take the connection is tried again.
    bool retry = false;

    bool operator==(const WatchArguments&) const = default;
};

struct InspectArguments {
    QStringList files;
    // One JSON object per file on stdout instead of the blocks for people.
    bool json = false;
    // The SVG file of the one FILE ("-": stdout), or the folder of several FILEs' SVG files.
    std::optional<QString> svg;
    // The rate of rapid moves in the time estimate.
    double rapidMillimetresPerMinute = JobSummary::defaultRapidMillimetresPerMinute;

    bool operator==(const InspectArguments&) const = default;
};

struct HelpArguments {
    // Empty for the help of the whole program.
    QString command;

    bool operator==(const HelpArguments&) const = default;
};

struct VersionArguments {
    bool operator==(const VersionArguments&) const = default;
};

// A host name's IPv4 address in dotted decimal; throws UnresolvedHostError.
using HostResolver = std::function<QString(const QString& host)>;
// The system's resolver (DNS, /etc/hosts, mDNS where installed), asked for IPv4 only.
[[nodiscard]] HostResolver systemHostResolver();

// What quorvel-cli was asked to do.
struct CliArguments {
    std::variant<UploadArguments, DiscoverArguments, CheckArguments, WatchArguments, InspectArguments, HelpArguments,
        VersionArguments>
        command;
    // Echo the engine's log lines to stderr.
    bool verbose = false;

    bool operator==(const CliArguments&) const = default;

    // arguments[0] is the program's name. The machines' host names are resolved once the rest
    // has been read. Throws UsageError or UnresolvedHostError.
    [[nodiscard]] static CliArguments parse(
        const QStringList& arguments, const HostResolver& resolve = systemHostResolver());
};

// "HOST[:PORT]": a dotted-decimal IPv4 address or a host name, and the port 1...65535 (2222 when
// left out). The machine is named HOST and has the address HOST resolves to. Throws UsageError or
// UnresolvedHostError.
[[nodiscard]] Machine machineFromAddress(const QString& text, const HostResolver& resolve = systemHostResolver());

// The help of one command (upload, watch, discover, check, inspect, help), or of the whole program for an
// empty one. Throws UsageError for any other.
[[nodiscard]] QString cliHelpText(const QString& command = QString());

// The program's arguments as text. Each is read as UTF-8; a byte that is not part of valid UTF-8
// stays in the text as the lone surrogate U+DC00 + byte (U+DC80...U+DCFF), which no valid UTF-8
// decodes to, so that such an argument is told apart and its bytes are known again.
[[nodiscard]] QStringList argumentsFromBytes(int argc, const char* const* argv);
// Whether the text holds bytes that were not valid UTF-8 (as argumentsFromBytes keeps them).
[[nodiscard]] bool holdsBytesNotUtf8(const QString& text);

// Text from outside (a file or machine name, a path, an error naming one) as the program writes
// it for people: the control characters and bidirectional formatting written as escapes, as
// `discover` writes names, and the bytes that were not valid UTF-8 as \xNN.
[[nodiscard]] QString terminalText(const QString& text);

} // namespace quorvel
