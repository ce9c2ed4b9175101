#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quorvel::testing {

// The outcome of one quorvel-cli run.
struct CliResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs the test build of quorvel-cli to its end (at most a few seconds), with QUORVEL_TIME_SCALE set when scale is
// given.
[[nodiscard]] CliResult runCli(const QStringList& arguments, const QString& timeScale = QString());
// The same with quorvel-cli as it is installed, which never reads QUORVEL_TIME_SCALE.
[[nodiscard]] CliResult runInstalledCli(const QStringList& arguments, const QString& timeScale = QString());

// Starts quorvel-cli without waiting for it.
void startCli(QProcess& process, const QStringList& arguments, const QString& timeScale = QString());

[[nodiscard]] CliResult finishCli(QProcess& process);

} // namespace quorvel::testing
