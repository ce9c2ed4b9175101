/*
 * Runs `discover` and `check` and words what is said of machines, file names and upload results.
 * Both commands start their coroutine on an io_context of their own and work it off with run() on
 * the calling thread. The completion handler stores how the coroutine ended in a local
 * exception_ptr; read after run() has returned, it decides between exitSuccess and a line on
 * stderr with exitFailure. The functions that build text print nothing themselves.
 */
#include "cli/CliCommands.h"

#include "base/Caught.h"
#include "base/ConnectionCheckText.h"
#include "base/EscapedText.h"
#include "cli/CommandOutput.h"
#include "discovery/LANMachineDiscoverer.h"
#include "link/NetworkMachineConnector.h"
#include "values/UploadError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <cmath>
#include <cstdio>
#include <utility>

namespace quorvel {

void TerminalSafeLogger::log(LogLevel level, const QString& category, const QString& message)
{
    // Only the message is rewritten; level and category reach the wrapped logger as they came.
    logger_->log(level, category, terminalText(message));
}

std::optional<QString> notUtf8Refusal(const QString& path)
{
    if (!holdsBytesNotUtf8(path)) {
        return std::nullopt;
    }
    // Without a slash lastIndexOf gives -1, so the whole path is the name; for "jobs/a.nc" it
    // gives 4 and the name starts at 5.
    const QString name = path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The name is tried first because the path contains it: bad bytes in the name call for a
    // rename, and moving the file would not help. Past this point only a folder can hold them.
    if (holdsBytesNotUtf8(name)) {
        return QStringLiteral("The name of the file \"%1\" is not valid UTF-8, which the machine's upload command "
                              "cannot carry. Rename the file.")
            .arg(terminalText(name));
    }
    return QStringLiteral("The path \"%1\" is not valid UTF-8, so the file cannot be read there. Move the file into "
                          "another folder.")
        .arg(terminalText(path));
}

QString unansweredCheckLine(const Machine& machine)
{
    // Rounded up to whole seconds: 2500 ms would read as 3.
    return unansweredCheckText(terminalText(machine.name),
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(NetworkMachineConnector::defaultTimeout).count()));
}

QString jsonLine(const FileUploadReport& report)
{
    // Indexed by the outcome's number, so the names must stay in the order of
    // FileUploadReport::Outcome, and a new outcome needs its name at the same place.
    static const char* const outcomes[] = {"arrived", "failed", "cancelled", "notSent", "skipped", "retrying"};
    QJsonObject object{
        {QStringLiteral("name"), report.name},
        {QStringLiteral("address"), report.address},
        {QStringLiteral("remotePath"), report.remotePath},
        {QStringLiteral("bytes"), report.bytes},
        {QStringLiteral("seconds"), std::round(report.seconds * 1000) / 1000},
        {QStringLiteral("outcome"), QLatin1String(outcomes[static_cast<int>(report.outcome)])},
        {QStringLiteral("error"),
            report.outcome == FileUploadReport::Outcome::arrived ? QJsonValue() : QJsonValue(report.error)},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString discoveredMachineLine(const Machine& machine)
{
    return escapedControlCharacters(machine.name) + QLatin1Char('\t') + machine.id() + QLatin1Char('\t')
        + connectionStatusText(machine.status);
}

int runDiscover(const DiscoverArguments& arguments)
{
    asio::io_context context;
    LANMachineDiscoverer discoverer(context, arguments.port.value_or(LANMachineDiscoverer::defaultPort));
    std::exception_ptr error;
    const bool json = arguments.json;
    // One flush per burst of machines rather than one per machine: the flush is queued behind the
    // burst, which the discoverer reports in one go.
    bool flushQueued = false;
    asio::co_spawn(context,
        discoverer.discover(arguments.duration,
            [json, &flushQueued, &context](const Machine& machine) {
                writeLine(stdout,
                    json ? QString::fromUtf8(QJsonDocument(machine.toJson()).toJson(QJsonDocument::Compact))
                         : discoveredMachineLine(machine));
                // The first machine of a burst finds false, sets it and posts the flush; the
                // others find true and post nothing, so three machines in a burst cost one flush.
                if (!std::exchange(flushQueued, true)) {
                    asio::post(context, [&flushQueued] {
                        flushQueued = false;
                        std::fflush(stdout);
                    });
                }
            }),
        [&error](std::exception_ptr end) { error = std::move(end); });
    // Nothing runs before this call, and it returns only once the search and any posted flush are
    // done, so the locals the lambdas hold by reference outlive them.
    context.run();
    std::fflush(stdout);
    if (error) {
        tell(stderr, describeError(error));
        return exitFailure;
    }
    return exitSuccess;
}

int runCheck(const CheckArguments& arguments, const CliTimings& timings)
{
    asio::io_context context;
    const NetworkMachineConnector connector(timings.check);
    std::exception_ptr error;
    asio::co_spawn(
        context, connector.check(arguments.machine), [&error](std::exception_ptr end) { error = std::move(end); });
    context.run();
    if (error) {
        const std::optional<UploadError> uploadError = caught<UploadError>(error);
        // The connector's time-out is the upload's error; for a check it names the machine.
        tell(stderr,
            uploadError && uploadError->kind() == UploadError::Kind::timedOut ? unansweredCheckLine(arguments.machine)
                                                                              : describeError(error));
        return exitFailure;
    }
    printLine(stdout, QStringLiteral("connected"));
    return exitSuccess;
}

} // namespace quorvel
