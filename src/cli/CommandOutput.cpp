// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "cli/CommandOutput.h"

#include "values/CncFilename.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>

#include <cstdlib>

namespace quorvel {

// Neither escapes nor flushes: both are up to the caller, as when runDiscover flushes once for
// several lines.
void writeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printLine(std::FILE* stream, const QString& text)
{
    writeLine(stream, text);
    std::fflush(stream);
}

void tell(std::FILE* stream, const QString& text)
{
    printLine(stream, terminalText(text));
}

void complain(const QString& subject, const QString& reason)
{
    // Both places are filled in one arg call, so a "%2" in a file's name stays as it is and is not
    // taken for the reason's place.
    tell(stderr, QStringLiteral("quorvel-cli: %1: %2").arg(subject, reason));
}

int complainOfUsage(const QString& text)
{
    tell(stderr, QStringLiteral("quorvel-cli: ") + text);
    tell(stderr, QStringLiteral("Try 'quorvel-cli --help'."));
    return exitUsage;
}

std::variant<JobFile, QString> checkedJobFile(const QString& path)
{
    if (const std::optional<QString> refusal = notUtf8Refusal(path)) {
        return *refusal;
    }
    try {
        // The URL is built from an absolute path, so a relative one counts from the working
        // directory, and fromLocalFile keeps a "#" in a name from being read as the start of a
        // fragment.
        return JobFile::fromLocation(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    } catch (...) {
        return describeError(std::current_exception());
    }
}

std::optional<JobFile> jobFileAt(const QString& path, const QString& given)
{
    std::variant<JobFile, QString> checked = checkedJobFile(path);
    if (const QString* refusal = std::get_if<QString>(&checked)) {
        complain(given, *refusal);
        return std::nullopt;
    }
    return std::get<JobFile>(std::move(checked));
}

FileUploadReport reportOf(const Machine& machine, const BatchFileEnd& end)
{
    // Filled by position, in the order of FileUploadReport's fields: bytesSent and totalBytes
    // share a type, so swapping them there or here would still compile.
    FileUploadReport report{machine, end.file.fileName(), CncFilename::remotePath(end.file.fileName()), end.bytesSent,
        end.file.size, end.elapsed.count(), FileUploadReport::Outcome::arrived, {}};
    if (end.error) {
        report.outcome
            = isCancelledUpload(end.error) ? FileUploadReport::Outcome::cancelled : FileUploadReport::Outcome::failed;
        report.error = describeError(end.error);
    }
    return report;
}

FileUploadReport unsentReport(
    const Machine& machine, const JobFile& file, FileUploadReport::Outcome outcome, const QString& reason)
{
    return FileUploadReport{
        machine, file.fileName(), CncFilename::remotePath(file.fileName()), 0, file.size, 0, outcome, reason};
}

void ReportWriter::write(const FileUploadReport& report) const
{
    if (json) {
        printLine(stdout, jsonLine(report));
        return;
    }
    // Arrivals and skips go to stdout and return; the other outcomes leave the switch for the
    // error line below.
    switch (report.outcome) {
    case FileUploadReport::Outcome::arrived:
        tell(stdout,
            QStringLiteral("Uploaded %1 to %2 as %3")
                .arg(report.fileName,
                    report.machine.name == report.machine.ipAddress ? report.machine.id()
                                                                    : machineSubject(report.machine),
                    report.remotePath));
        return;
    case FileUploadReport::Outcome::skipped:
        tell(stdout, report.error);
        return;
    case FileUploadReport::Outcome::failed:
    case FileUploadReport::Outcome::cancelled:
    case FileUploadReport::Outcome::notSent:
    case FileUploadReport::Outcome::retrying:
        break;
    }
    complain(machineSubject(report.machine),
        nameFiles ? report.fileName + QStringLiteral(": ") + report.error : report.error);
}

void ReportWriter::writeNotSent(const Machine& machine, const QList<JobFile>& files, const QString& reason) const
{
    // Without this the line for people would read "not sent: " with no names.
    if (files.isEmpty()) {
        return;
    }
    if (json) {
        for (const JobFile& file : files) {
            write(unsentReport(machine, file, FileUploadReport::Outcome::notSent, reason));
        }
        return;
    }
    QStringList names;
    for (const JobFile& file : files) {
        names << file.fileName();
    }
    // The reason is carried by the JSON lines only; here two files read "not sent: a.nc, b.nc".
    complain(machineSubject(machine), QStringLiteral("not sent: %1").arg(names.join(QStringLiteral(", "))));
}

void ReportWriter::writeRetry(const Machine& machine, const JobFile& file, const QString& reason, int attempt,
    int count, std::chrono::milliseconds wait) const
{
    // The system's texts ("Connection refused") end without a full stop, the engine's with one.
    const QString sentence = reason.endsWith(QLatin1Char('.')) ? reason : reason + QLatin1Char('.');
    // The wait has up to four significant digits and no trailing zeros: 2500 ms reads as 2.5 s,
    // 10000 ms as 10 s.
    const QString text = QStringLiteral("%1 Retry %2 of %3 in %4 s.")
                             .arg(sentence)
                             .arg(attempt)
                             .arg(count)
                             .arg(QString::number(static_cast<double>(wait.count()) / 1000, 'g', 4));
    write(unsentReport(machine, file, FileUploadReport::Outcome::retrying, json ? reason : text));
}

namespace {

asio::awaitable<void> onSignals(
    asio::signal_set& interrupts, std::function<void()> onFirst, std::function<void()> beforeExit)
{
    // stop() makes the pending wait throw, which ends the coroutine without calling anything
    // further; the detached token it was spawned with drops the exception.
    co_await interrupts.async_wait(asio::use_awaitable);
    onFirst();
    // A signal that came meanwhile waits in the set.
    co_await interrupts.async_wait(asio::use_awaitable);
    if (beforeExit) {
        beforeExit();
    }
    // _Exit runs no destructors or exit handlers and need not flush the streams, so buffered lines
    // could be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitInterrupted);
}

} // namespace

// The signals are caught from the moment signals_ is built, but the callbacks run only while the
// context does. onFirst must hold a function; only beforeExit may be empty. The object must
// outlive the coroutine, which uses signals_ by reference, and the pending wait keeps the context
// from running out of work until stop() is called.
Interruptions::Interruptions(asio::io_context& context, std::function<void()> onFirst, std::function<void()> beforeExit)
    : signals_(context, SIGINT, SIGTERM, SIGHUP)
{
    asio::co_spawn(context, onSignals(signals_, std::move(onFirst), std::move(beforeExit)),
        asio::bind_cancellation_slot(stop_.slot(), asio::detached));
}

void Interruptions::stop()
{
    // The signals stay caught until the object is destroyed, so one that comes after this is
    // neither acted on nor ends the process. Emit on the thread that runs the context, as
    // cancellation_signal does no locking.
    stop_.emit(asio::cancellation_type::terminal);
}

} // namespace quorvel
