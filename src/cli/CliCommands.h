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
// machines. The first SIGINT or SIGTERM cancels every upload and waits for their ends (exit 130);
// a second one exits at once.
[[nodiscard]] int runUpload(
    const UploadArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger);
// Watch: uploads each job file that settles in the folder until SIGINT or SIGTERM (exit 0, or 130
// when it cut an upload short).
[[nodiscard]] int runWatch(const WatchArguments& arguments, const CliTimings& timings, std::shared_ptr<Logger> logger);
[[nodiscard]] int runDiscover(const DiscoverArguments& arguments);
[[nodiscard]] int runCheck(const CheckArguments& arguments, const CliTimings& timings);

// The engine's log lines as --verbose echoes them and the system log keeps them: their outside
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
    QString name;
    QString address;
    QString remotePath;
    qint64 bytes = 0;
    double seconds = 0;
    Outcome outcome = Outcome::arrived;
    QString error;
};

// One line of JSON: {"name", "address", "remotePath", "bytes", "seconds", "outcome", "error"};
// error is null unless the file failed, was cancelled or was not sent.
[[nodiscard]] QString jsonLine(const FileUploadReport& report);

} // namespace quorvel
