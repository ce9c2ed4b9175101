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
    logger_->log(level, category, terminalText(message));
}

std::optional<QString> notUtf8Refusal(const QString& path)
{
    if (!holdsBytesNotUtf8(path)) {
        return std::nullopt;
    }
    const QString name = path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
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
    return unansweredCheckText(terminalText(machine.name),
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(NetworkMachineConnector::defaultTimeout).count()));
}

namespace {

// The members that name a machine in every command's JSON.
QJsonObject machineMembers(const Machine& machine)
{
    return QJsonObject{
        {QStringLiteral("name"), machine.name},
        {QStringLiteral("address"), machine.ipAddress},
        {QStringLiteral("port"), machine.port},
    };
}

QString compactLine(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString jsonLine(const FileUploadReport& report)
{
    static const char* const outcomes[] = {"arrived", "failed", "cancelled", "notSent", "skipped", "retrying"};
    QJsonObject object = machineMembers(report.machine);
    for (const auto& [key, value] : std::initializer_list<std::pair<QString, QJsonValue>>{
             {QStringLiteral("remotePath"), report.remotePath},
             {QStringLiteral("bytesSent"), report.bytesSent},
             {QStringLiteral("totalBytes"), report.totalBytes},
             {QStringLiteral("seconds"), std::round(report.seconds * 1000) / 1000},
             {QStringLiteral("outcome"), QLatin1String(outcomes[static_cast<int>(report.outcome)])},
             {QStringLiteral("error"),
                 report.outcome == FileUploadReport::Outcome::arrived ? QJsonValue() : QJsonValue(report.error)},
         }) {
        object.insert(key, value);
    }
    return compactLine(object);
}

QString machineJsonLine(const Machine& machine)
{
    QJsonObject object = machineMembers(machine);
    object.insert(QStringLiteral("status"), connectionStatusText(machine.status));
    if (machine.model) {
        object.insert(QStringLiteral("model"), *machine.model);
    }
    return compactLine(object);
}

QString machineSubject(const Machine& machine)
{
    return QStringLiteral("%1 (%2)").arg(machine.name, machine.id());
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
                writeLine(stdout, json ? machineJsonLine(machine) : discoveredMachineLine(machine));
                if (!std::exchange(flushQueued, true)) {
                    asio::post(context, [&flushQueued] {
                        flushQueued = false;
                        std::fflush(stdout);
                    });
                }
            }),
        [&error](std::exception_ptr end) { error = std::move(end); });
    context.run();
    std::fflush(stdout);
    if (error) {
        complain(QStringLiteral("UDP port %1").arg(arguments.port.value_or(LANMachineDiscoverer::defaultPort)),
            describeError(error));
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
    const Machine& machine = arguments.machine;
    QString reason;
    if (error) {
        const std::optional<UploadError> uploadError = caught<UploadError>(error);
        // The connector's time-out is the upload's error; for a check it names the machine.
        reason = uploadError && uploadError->kind() == UploadError::Kind::timedOut ? unansweredCheckLine(machine)
                                                                                   : describeError(error);
    }
    if (arguments.json) {
        QJsonObject object = machineMembers(machine);
        object.insert(QStringLiteral("outcome"), error ? QStringLiteral("failed") : QStringLiteral("connected"));
        object.insert(QStringLiteral("error"), error ? QJsonValue(reason) : QJsonValue());
        printLine(stdout, compactLine(object));
    } else if (error) {
        complain(machineSubject(machine), reason);
    } else {
        printLine(stdout, QStringLiteral("connected"));
    }
    return error ? exitFailure : exitSuccess;
}

} // namespace quorvel
