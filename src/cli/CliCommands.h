#pragma once

#include "base/Logger.h"
#include "cli/CliArguments.h"
#include "cli/CliTimings.h"

#include <memory>
#include <optional>

namespace quorvel {

enum CliExitStatus : int { exitSuccess = 0, exitFailure = 1, exitUsage = 2, exitInterrupted = 130 };

// Each returns the program's exit status and prints to stdout and stderr. Discover and check run
// the engine on an io_context of the calling thread; upload and watch run their coroutines there
// and the uploads on network threads.
// Upload: every machine at once, each getting the files one after another; a machine whose upload
// failed gets none of the files after it. The lines come file by file, in the order of the
// machines. The first SIGINT, SIGTERM or SIGHUP cancels every upload and waits for their ends (exit 130);
// a second one exits at once.
[[nodiscard]] int runUpload(
    const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger);
// Watch: uploads each job file that settles in the folder until SIGINT, SIGTERM or SIGHUP (exit 0, or 130
// when it cut an upload short).
[[nodiscard]] int runWatch(const WatchArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger);
[[nodiscard]] int runDiscover(const DiscoverArguments& arguments);
// Inspect: reads each file as G-code on the calling thread and prints its summary, one after
// another; exit 1 when any of them is not a job file, cannot be read or is not G-code.
[[nodiscard]] int runInspect(const InspectArguments& arguments);
[[nodiscard]] int runCheck(const CheckArguments& arguments, const CliTimings& timings);

// The engine's log lines as --verbose shows them: their outside
// text (file names, what the machine said) written as terminalText writes it.
class TerminalSafeLogger final : public Logger {
public:
    explicit TerminalSafeLogger(std::shared_ptr<Logger> logger) : logger_(std::move(logger)) { }
    void log(LogLevel level, const QString& category, const QString& message) override;

private:
    std::shared_ptr<Logger> logger_;
};

// What `upload` says of a FILE whose name or path holds bytes that are not valid UTF-8 (as
// argumentsFromBytes keeps them); nothing for any other.
[[nodiscard]] std::optional<QString> notUtf8Refusal(const QString& path);

// What `check` says of a machine that did not take the connection in time.
[[nodiscard]] QString unansweredCheckLine(const Machine& machine);

// One line of `discover`: NAME, ADDRESS:PORT and STATUS, tab separated, the name's control
// characters and bidirectional overrides written as escapes so that it can neither drive the
// terminal nor forge fields or lines.
[[nodiscard]] QString discoveredMachineLine(const Machine& machine);

// How one file's upload to one machine ended, as `upload --json` and `watch --json` print it.
struct FileUploadReport {
    enum class Outcome { arrived, failed, cancelled, notSent, skipped, retrying };
    Machine machine;
    QString fileName;
    QString remotePath;
    qint64 bytesSent = 0;
    qint64 totalBytes = 0;
    double seconds = 0;
    Outcome outcome = Outcome::arrived;
    QString error;
};

// One line of JSON in the vocabulary of every command: {"name", "address", "port" (the machine's),
// "remotePath", "bytesSent", "totalBytes", "seconds", "outcome", "error"}; error is null for a
// file that arrived.
[[nodiscard]] QString jsonLine(const FileUploadReport& report);

// A machine as `discover --json` prints it: name, address, port, status, and model when known.
[[nodiscard]] QString machineJsonLine(const Machine& machine);

// What a line for people calls the machine: "NAME (ADDRESS:PORT)".
[[nodiscard]] QString machineSubject(const Machine& machine);

} // namespace quorvel
