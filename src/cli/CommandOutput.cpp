// Qt's "emit" keyword would swallow asio::cancellation_signal::emit.
#define QT_NO_EMIT

#include "cli/CommandOutput.h"

#include "values/CncFilename.h"

#include <QStringList>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>

#include <cstdlib>

namespace quorvel {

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

FileUploadReport reportOf(const Machine& machine, const BatchFileEnd& end)
{
    FileUploadReport report{end.file.fileName(), machine.id(), CncFilename::remotePath(end.file.fileName()),
        end.bytesSent, end.elapsed.count(), FileUploadReport::Outcome::arrived, {}};
    if (end.error) {
        report.outcome
            = isCancelledUpload(end.error) ? FileUploadReport::Outcome::cancelled : FileUploadReport::Outcome::failed;
        report.error = describeError(end.error);
    }
    return report;
}

void ReportWriter::write(const FileUploadReport& report) const
{
    if (json) {
        printLine(stdout, jsonLine(report));
        return;
    }
    switch (report.outcome) {
    case FileUploadReport::Outcome::arrived:
        tell(stdout, QStringLiteral("Uploaded %1 to %2 as %3").arg(report.name, report.address, report.remotePath));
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
    QString prefix;
    if (nameMachines) {
        prefix += report.address + QStringLiteral(": ");
    }
    if (nameFiles) {
        prefix += report.name + QStringLiteral(": ");
    }
    tell(stderr, prefix + report.error);
}

void ReportWriter::writeNotSent(const Machine& machine, const QList<JobFile>& files, const QString& reason) const
{
    if (files.isEmpty()) {
        return;
    }
    if (json) {
        for (const JobFile& file : files) {
            write(FileUploadReport{file.fileName(), machine.id(), CncFilename::remotePath(file.fileName()), 0, 0,
                FileUploadReport::Outcome::notSent, reason});
        }
        return;
    }
    QStringList names;
    for (const JobFile& file : files) {
        names << file.fileName();
    }
    const QString list = names.join(QStringLiteral(", "));
    tell(stderr,
        nameMachines ? QStringLiteral("%1: not sent: %2").arg(machine.id(), list)
                     : QStringLiteral("Not sent: %1").arg(list));
}

namespace {

asio::awaitable<void> onSignals(asio::signal_set& interrupts, std::function<void()> onFirst)
{
    co_await interrupts.async_wait(asio::use_awaitable);
    onFirst();
    // A signal that came meanwhile waits in the set.
    co_await interrupts.async_wait(asio::use_awaitable);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitInterrupted);
}

} // namespace

Interruptions::Interruptions(asio::io_context& context, std::function<void()> onFirst)
    : signals_(context, SIGINT, SIGTERM)
{
    asio::co_spawn(
        context, onSignals(signals_, std::move(onFirst)), asio::bind_cancellation_slot(stop_.slot(), asio::detached));
}

void Interruptions::stop()
{
    stop_.emit(asio::cancellation_type::terminal);
}

} // namespace quorvel
