#pragma once

#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

// quorvel.upload: the uploader's lines, every level shown unless rules say otherwise.
Q_DECLARE_LOGGING_CATEGORY(uploadLog)
// quorvel.discovery, .check, .update and .watch: debug lines only, hidden unless asked for.
Q_DECLARE_LOGGING_CATEGORY(discoveryLog)
Q_DECLARE_LOGGING_CATEGORY(checkLog)
Q_DECLARE_LOGGING_CATEGORY(updateLog)
Q_DECLARE_LOGGING_CATEGORY(watchLog)

// The Qt category "quorvel.NAME" of a Logger category name ("upload", "discovery", ...); names
// the program does not log under go to "quorvel".
[[nodiscard]] const QLoggingCategory& logCategory(const QString& name);

// What the program shows of its own lines before QT_LOGGING_RULES (which always decides last).
enum class LogDefault {
    usual,   // upload lines only
    verbose, // the debug lines of every category as well (--verbose)
    silent,  // none (quorvel-cli, whose stderr holds its own report, without --verbose)
};
void setLogDefault(LogDefault value);

enum class LogLevel { info, debug, error };

// One line of the log; the category is one of the names of logCategory.
struct LogEntry {
    LogLevel level;
    QString category;
    QString message;

    bool operator==(const LogEntry&) const = default;
};

// Where the engine's log lines go. Implementations are safe to call from any thread.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(LogLevel level, const QString& category, const QString& message) = 0;
};

// Writes through Qt's logging categories, so Qt's message handler shows the line (on stderr or in
// the journal) and QT_LOGGING_RULES filters it. Control characters of the message are escaped as
// escapedControlCharacters writes them. Errors are warnings there: Qt has no error level,
// and its critical one is for failures of the program itself.
class CategoryLogger final : public Logger {
public:
    void log(LogLevel level, const QString& category, const QString& message) override;
};

// Keeps every line in memory, for tests.
class CapturingLogger final : public Logger {
public:
    void log(LogLevel level, const QString& category, const QString& message) override;
    [[nodiscard]] std::vector<LogEntry> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace quorvel
