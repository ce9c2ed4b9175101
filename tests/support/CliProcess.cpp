/*
 * Runs quorvel-cli as a child process and gathers its exit code and output. Starting goes through
 * startProgram(), which prepares the environment, and finishCli() waits for the end and then reads
 * both streams. A process that does not start or finish in time is recorded as a test failure
 * rather than thrown.
 */
#include "support/CliProcess.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace quorvel::testing {

namespace {

constexpr int processTimeoutMs = 20000;

void startProgram(QProcess& process, const QString& program, const QStringList& arguments, const QString& timeScale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own environment may carry the variable; with it removed first, an empty timeScale
    // means the child does not see it.
    environment.remove(QStringLiteral("QUORVEL_TIME_SCALE"));
    if (!timeScale.isEmpty()) {
        environment.insert(QStringLiteral("QUORVEL_TIME_SCALE"), timeScale);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(processTimeoutMs)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
    }
}

} // namespace

void startCli(QProcess& process, const QStringList& arguments, const QString& timeScale)
{
    startProgram(process, QStringLiteral(QUORVEL_CLI_PATH), arguments, timeScale);
}

CliResult finishCli(QProcess& process)
{
    if (!process.waitForFinished(processTimeoutMs)) {
        ADD_FAILURE() << "quorvel-cli did not finish";
        process.kill();
        // kill() returns before the process is gone, so wait again before reading its status and
        // output.
        process.waitForFinished(processTimeoutMs);
    }
    CliResult result;
    // exitCode() is valid only after a normal exit; a crashed or killed run gives -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult runCli(const QStringList& arguments, const QString& timeScale)
{
    QProcess process;
    startCli(process, arguments, timeScale);
    return finishCli(process);
}

CliResult runInstalledCli(const QStringList& arguments, const QString& timeScale)
{
    QProcess process;
    startProgram(process, QStringLiteral(QUORVEL_INSTALLED_CLI_PATH), arguments, timeScale);
    return finishCli(process);
}

} // namespace quorvel::testing
