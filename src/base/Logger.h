#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

enum class LogLevel { info, debug, error };

[[nodiscard]] QString logLevelText(LogLevel level);

// One line of the system log; the subsystem is the application identifier.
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

// Writes to syslog(3) (collected by the journal), tagged with the application identifier.
class SystemLogger final : public Logger {
public:
    explicit SystemLogger(bool echoToStderr = false);
    void log(LogLevel level, const QString& category, const QString& message) override;

private:
    bool echoToStderr_;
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
