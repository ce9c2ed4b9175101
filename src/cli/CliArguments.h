#pragma once

#include "base/QuorvelError.h"
#include "values/Machine.h"

#include <QString>
#include <QStringList>

#include <chrono>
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

struct UploadArguments {
    // To every machine at once, to each one after another.
    QStringList files;
    QList<Machine> machines;
    bool quiet = false;
    // One JSON object per file and machine on stdout instead of the lines for people.
    bool json = false;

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

    bool operator==(const CheckArguments&) const = default;
};

struct WatchArguments {
    QString folder;
    Machine machine;
    bool quiet = false;
    bool json = false;
    // A file whose machine did not take the connection is tried again.
    bool retry = false;

    bool operator==(const WatchArguments&) const = default;
};

struct HelpArguments {
    bool operator==(const HelpArguments&) const = default;
};

struct VersionArguments {
    bool operator==(const VersionArguments&) const = default;
};

// What quorvel-cli was asked to do.
struct CliArguments {
    std::variant<UploadArguments, DiscoverArguments, CheckArguments, WatchArguments, HelpArguments, VersionArguments>
        command;
    // Echo the engine's log lines to stderr.
    bool verbose = false;

    bool operator==(const CliArguments&) const = default;

    // arguments[0] is the program's name. Throws UsageError.
    [[nodiscard]] static CliArguments parse(const QStringList& arguments);
};

// "ADDRESS[:PORT]", the address dotted-decimal IPv4 and the port 1...65535 (2222 when left out).
// The machine is named after its address. Throws UsageError.
[[nodiscard]] Machine machineFromAddress(const QString& text);

[[nodiscard]] QString cliHelpText();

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
