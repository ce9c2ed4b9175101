// quorvel-cli watch against simulated machines: a writer that pauses, a machine that comes late.
#include "support/CliProcess.h"
#include "support/HeldPort.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace quorvel::testing {
namespace {

// A tenth of the real waits: settled after 500 ms, a machine tried again every second.
const QString timeScale = QStringLiteral("0.1");
constexpr int settleMs = 500;

// quorvel-cli watching a folder of its own until the test ends it with Ctrl-C.
class WatchingCli {
public:
    WatchingCli(const QString& address, const QStringList& options)
    {
        startCli(cli_, QStringList{"watch", folder_.path(), "--to", address, "--quiet"} + options, timeScale);
        cli_.setReadChannel(QProcess::StandardError);
        // The start line comes once the folder as it was has been taken in.
        EXPECT_TRUE(cli_.waitForReadyRead(10000)) << "no start line";
    }
    [[nodiscard]] QString path(const QString& name) const { return QDir(folder_.path()).absoluteFilePath(name); }
    // Waits until stderr holds the text.
    [[nodiscard]] bool waitForError(const QString& text)
    {
        return QTest::qWaitFor(
            [&] {
                errors_ += QString::fromUtf8(cli_.readAllStandardError());
                return errors_.contains(text);
            },
            10000);
    }
    // Waits until stdout holds the text: the command has seen its upload end.
    [[nodiscard]] bool waitForOutput(const QString& text)
    {
        return QTest::qWaitFor(
            [&] {
                output_ += QString::fromUtf8(cli_.readAllStandardOutput());
                return output_.contains(text);
            },
            10000);
    }
    [[nodiscard]] const QString& errors() const { return errors_; }
    [[nodiscard]] CliResult interrupt()
    {
        ::kill(static_cast<pid_t>(cli_.processId()), SIGINT);
        CliResult result = finishCli(cli_);
        result.standardOutput.prepend(output_);
        return result;
    }

private:
    QTemporaryDir folder_;
    QProcess cli_;
    QString errors_;
    QString output_;
};

QByteArray program(qsizetype size, char fill)
{
    return QByteArray(size, fill);
}

TEST(WatchEndToEndTest, AWriterThatPausesMidFileGivesOneUploadOfTheWholeFile)
{
    SimulatorProcess machine;
    WatchingCli watch(machine.address(), {});
    const QByteArray whole = program(24000, 'A') + program(24000, 'B');
    {
        QFile file(watch.path(QStringLiteral("paused-3s.nc")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(whole.first(24000)), 24000);
        ASSERT_TRUE(file.flush());
        // 3.5 s, scaled, with the file still open: longer than half the settle time.
        QThread::msleep(350);
        ASSERT_EQ(file.write(whole.sliced(24000)), 24000);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.received(QStringLiteral("paused-3s.nc")).size() > 0; }, 10000));
    // A second upload, had there been one, would have come by then.
    QTest::qWait(3 * settleMs);
    const CliResult result = watch.interrupt();

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(machine.received(QStringLiteral("paused-3s.nc")), whole);
    EXPECT_EQ(result.standardOutput.count(QStringLiteral("Uploaded paused-3s.nc")), 1)
        << result.standardOutput.toStdString();
    int uploads = 0;
    for (const LoggedPacket& packet : machine.packets()) {
        uploads += packet.type == QStringLiteral("fileStart") ? 1 : 0;
    }
    EXPECT_EQ(uploads, 1);
}

TEST(WatchEndToEndTest, WithRetriesAFileWaitsForAMachineThatStartsLateAndEachTryIsOneJsonObject)
{
    LaterListenerTcpPort port;
    WatchingCli watch(QStringLiteral("127.0.0.1:%1").arg(port.port()), {"--retry", "--json"});
    const QDeadlineTimer late(1500);
    {
        QFile file(watch.path(QStringLiteral("late.nc")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(program(30000, 'G')), 30000);
    }
    // 15 s, scaled.
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, late.remainingTime())));
    SimulatorProcess machine({QStringLiteral("--port"), QString::number(port.port())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.received(QStringLiteral("late.nc")).size() == 30000; }, 10000));
    QTest::qWait(settleMs);
    const CliResult result = watch.interrupt();

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    QStringList outcomes;
    for (const QString& line : result.standardOutput.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        outcomes << object.value(QStringLiteral("outcome")).toString();
        EXPECT_EQ(object.value(QStringLiteral("remotePath")).toString(), QStringLiteral("/sd/gcodes/late.nc"))
            << line.toStdString();
        if (outcomes.constLast() == QStringLiteral("retrying")) {
            EXPECT_FALSE(object.value(QStringLiteral("error")).toString().isEmpty()) << line.toStdString();
        }
    }
    ASSERT_GE(outcomes.size(), 2) << result.standardOutput.toStdString();
    EXPECT_EQ(outcomes.constLast(), QStringLiteral("arrived"));
    outcomes.removeLast();
    EXPECT_EQ(outcomes, QStringList(outcomes.size(), QStringLiteral("retrying")));
}

TEST(WatchEndToEndTest, AFolderThatGoesAwayIsToldAndWatchedAgainWhenItIsBack)
{
    SimulatorProcess machine;
    WatchingCli watch(machine.address(), {});
    const QString folder = watch.path(QString());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(watch.waitForError(QStringLiteral("any more")));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(watch.waitForError(QStringLiteral("again.")));
    {
        QFile file(watch.path(QStringLiteral("back.nc")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(program(500, 'G'));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return machine.received(QStringLiteral("back.nc")).size() == 500; }, 10000));
    // The machine stores the file before it tells the end; an interrupt before that is one during
    // the upload.
    EXPECT_TRUE(watch.waitForOutput(QStringLiteral("Uploaded back.nc")));
    const CliResult result = watch.interrupt();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(watch.errors().contains(QStringLiteral("quorvel-cli: %1: Cannot read the folder any more").arg(folder)))
        << watch.errors().toStdString();
}

TEST(WatchEndToEndTest, WithoutRetriesARefusedConnectionIsOneFailureAndTheWatchGoesOn)
{
    RefusingTcpPort port;
    WatchingCli watch(port.address(), {"--json"});
    {
        QFile file(watch.path(QStringLiteral("refused.nc")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(program(100, 'G'));
    }
    // Settled, tried, and a retry interval (1 s) more.
    QTest::qWait(4 * settleMs);
    const CliResult result = watch.interrupt();
    const QStringList lines = result.standardOutput.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << result.standardOutput.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines.first().toUtf8()).object().value(QStringLiteral("outcome")).toString(),
        QStringLiteral("failed"));
}

} // namespace
} // namespace quorvel::testing
