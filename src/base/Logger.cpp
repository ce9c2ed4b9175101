/*
 * Sends log lines either to Qt's logging categories or to a list in memory. CategoryLogger picks
 * the category by name through logCategory, escapes the message and chooses the Qt macro by level,
 * so the category's enabled levels decide whether the line shows. setLogDefault changes those
 * levels for the whole process through filter rules, while CapturingLogger bypasses Qt and keeps
 * each entry unfiltered.
 */
#include "base/Logger.h"

#include "base/EscapedText.h"

namespace quorvel {

Q_LOGGING_CATEGORY(uploadLog, "quorvel.upload", QtDebugMsg)
Q_LOGGING_CATEGORY(discoveryLog, "quorvel.discovery", QtInfoMsg)
Q_LOGGING_CATEGORY(checkLog, "quorvel.check", QtInfoMsg)
Q_LOGGING_CATEGORY(updateLog, "quorvel.update", QtInfoMsg)
Q_LOGGING_CATEGORY(watchLog, "quorvel.watch", QtInfoMsg)

namespace {

Q_LOGGING_CATEGORY(otherLog, "quorvel", QtInfoMsg)

} // namespace

// The comparison is exact and case-sensitive: "upload" finds uploadLog, "Upload" falls through to
// otherLog.
const QLoggingCategory& logCategory(const QString& name)
{
    using Category = const QLoggingCategory& (*)();
    static const std::pair<QLatin1String, Category> categories[] = {
        {QLatin1String("upload"), &uploadLog},
        {QLatin1String("discovery"), &discoveryLog},
        {QLatin1String("check"), &checkLog},
        {QLatin1String("update"), &updateLog},
        {QLatin1String("watch"), &watchLog},
    };
    for (const auto& [categoryName, category] : categories) {
        if (name == categoryName) {
            return category();
        }
    }
    return otherLog();
}

void setLogDefault(LogDefault value)
{
    switch (value) {
    case LogDefault::usual:
        // Empty rules replace those of an earlier call, so the categories return to the thresholds
        // given in their definitions.
        QLoggingCategory::setFilterRules({});
        return;
    case LogDefault::verbose:
        QLoggingCategory::setFilterRules(QStringLiteral("quorvel.*.debug=true"));
        return;
    case LogDefault::silent:
        QLoggingCategory::setFilterRules(QStringLiteral("quorvel.*=false"));
        return;
    }
}

void CategoryLogger::log(LogLevel level, const QString& category, const QString& message)
{
    const QLoggingCategory& target = logCategory(category);
    // File names and what a machine said reach a terminal here.
    const QString line = escapedControlCharacters(message);
    switch (level) {
    case LogLevel::info:
        qCInfo(target).noquote() << line;
        return;
    case LogLevel::debug:
        qCDebug(target).noquote() << line;
        return;
    case LogLevel::error:
        qCWarning(target).noquote() << line;
        return;
    }
}

void CapturingLogger::log(LogLevel level, const QString& category, const QString& message)
{
    const std::scoped_lock lock(mutex_);
    entries_.push_back(LogEntry{level, category, message});
}

std::vector<LogEntry> CapturingLogger::entries() const
{
    // The copy is made under the lock, so a caller can walk through it while other threads go on
    // logging.
    const std::scoped_lock lock(mutex_);
    return entries_;
}

} // namespace quorvel
