#pragma once

#include "base/QuorvelError.h"
#include "discovery/Machine.h"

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
    // Sent one after another, each to every machine at once.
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

} // namespace quorvel
