#pragma once

#include "batch/BatchRunner.h"
#include "cli/CliCommands.h"
#include "values/JobFile.h"
#include "values/Machine.h"

#include <QList>
#include <QString>

#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

// The text and a line feed, as the terminal's encoding has it.
void writeLine(std::FILE* stream, const QString& text);
// writeLine, then flushed.
void printLine(std::FILE* stream, const QString& text);
// A line for people: every name in it (file names, paths, what a machine or an error says of
// them) as terminalText writes it. JSON lines go out through printLine: JSON escapes by itself.
void tell(std::FILE* stream, const QString& text);

// An error line on stderr: "quorvel-cli: SUBJECT: reason", SUBJECT the file or the machine
// (machineSubject) it is about, written as tell writes it.
void complain(const QString& subject, const QString& reason);
// A usage error on stderr, with the way to the help; gives the exit status that goes with it.
int complainOfUsage(const QString& text);

// The job file at `path` (JobFile::fromLocation, a name that is not UTF-8 refused), or why it is
// not one.
[[nodiscard]] std::variant<JobFile, QString> checkedJobFile(const QString& path);
// The job file at `path`, or nothing once the refusal is told, the subject being the path given.
[[nodiscard]] std::optional<JobFile> jobFileAt(const QString& path, const QString& given);

// How one file of a machine's batch ended, as the command reports it.
[[nodiscard]] FileUploadReport reportOf(const Machine& machine, const BatchFileEnd& end);
// A file that was not sent to the machine, or skipped, and why.
[[nodiscard]] FileUploadReport unsentReport(
    const Machine& machine, const JobFile& file, FileUploadReport::Outcome outcome, const QString& reason);

// Writes the reports: as JSON lines, or as lines for people (arrivals on stdout, failures on
// stderr, named by machine, and by file where the command has several of them).
struct ReportWriter {
    bool json = false;
    bool nameFiles = false;

    void write(const FileUploadReport& report) const;
    // The files a machine did not get, in one line for people or one JSON line each.
    void writeNotSent(const Machine& machine, const QList<JobFile>& files, const QString& reason) const;
    // A connection failure that is tried again after `wait`: retry `attempt` of `count`.
    void writeRetry(const Machine& machine, const JobFile& file, const QString& reason, int attempt, int count,
        std::chrono::milliseconds wait) const;
};

// SIGINT, SIGTERM and SIGHUP (the terminal closed) while a command runs: the first calls onFirst, a second one ends the
// program at once with exit status 130, without waiting for the machines.
class Interruptions {
public:
    // beforeExit, when given, runs just before the program ends at the second signal.
    Interruptions(asio::io_context& context, std::function<void()> onFirst, std::function<void()> beforeExit = {});
    // Waits no more, so that the io_context can run out of work.
    void stop();

private:
    asio::signal_set signals_;
    asio::cancellation_signal stop_;
};

} // namespace quorvel
