/*
 * Sends log lines to syslog, repeated on stderr if asked, or collects them in memory under a
 * mutex.
 */
#include "base/Logger.h"

#include "QuorvelConfig.h"

#include <cstdio>
#include <syslog.h>

namespace quorvel {

QString logLevelText(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::error:
        return QStringLiteral("error");
    }
    return {};
}

SystemLogger::SystemLogger(bool echoToStderr) : echoToStderr_(echoToStderr)
{
    // openlog keeps the pointer, so it must outlive the process: a string literal does.
    openlog(config::appIdentifier, LOG_PID, LOG_USER);
}

void SystemLogger::log(LogLevel level, const QString& category, const QString& message)
{
    const int priority = level == LogLevel::error ? LOG_ERR : level == LogLevel::debug ? LOG_DEBUG : LOG_INFO;
    const QByteArray line = (QStringLiteral("[") + category + QStringLiteral("] ") + message).toUtf8();
    // The line is an argument of "%s", never the format itself, so a percent sign in a message is
    // printed as it stands.
    syslog(priority, "%s", line.constData());
    if (echoToStderr_) {
        std::fprintf(stderr, "%s: %s\n", logLevelText(level).toUtf8().constData(), line.constData());
    }
}

void CapturingLogger::log(LogLevel level, const QString& category, const QString& message)
{
    const std::scoped_lock lock(mutex_);
    entries_.push_back(LogEntry{level, category, message});
}

std::vector<LogEntry> CapturingLogger::entries() const
{
    // The copy is made while the lock is held, so the caller can go through it while other threads
    // keep logging.
    const std::scoped_lock lock(mutex_);
    return entries_;
}

} // namespace quorvel
