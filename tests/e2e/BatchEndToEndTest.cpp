// quorvel-cli with several files and with a watched folder, against simulated machines.
#include "support/CliProcess.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

// Job files of chosen sizes in a folder of their own. The machine's chunks are 8192 bytes.
class JobFolder {
public:
    // Fills the file with fresh random bytes and returns its full path. Passing QIODevice::Append
    // adds the bytes to what the file already holds, which is how the watch test grows a file
    // piece by piece.
    QString write(const QString& name, qsizetype size, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes) {
            // bounded(256) gives 0 to 255, so line ends and zeros can occur among the bytes, and a
            // transfer that treated the content as text would show up in the comparison.
            byte = static_cast<char>(generator_.bounded(256));
        }
        QFile file(path(name));
        EXPECT_TRUE(file.open(mode));
        file.write(bytes);
        file.close();
        return file.fileName();
    }
    [[nodiscard]] QString path(const QString& name) const { return folder_.filePath(name); }
    [[nodiscard]] QByteArray contents(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir folder_;
    // The fixed seed makes each run produce the same bytes. The generator moves on from one write
    // to the next, so files of equal size in one folder still get different content.
    QRandomGenerator generator_{7};
};

QString uploadedLine(const QString& name, const SimulatorProcess& machine)
{
    return QStringLiteral("Uploaded %1 to %2 as /sd/gcodes/%1\n").arg(name, machine.address());
}

TEST(BatchUploadTest, FilesGoOneAfterAnotherToEveryMachine)
{
    JobFolder jobs;
    // 20000 bytes are two full chunks and one of 3616, while the 3000 bytes of the second file fit
    // in one.
    const QString first = jobs.write(QStringLiteral("first.nc"), 20000);
    const QString second = jobs.write(QStringLiteral("second.GCODE"), 3000);
    SimulatorProcess left;
    SimulatorProcess right({"--order", "descending"});

    const CliResult result
        = runCli({"upload", first, second, "--to", left.address(), "--to", right.address(), "--quiet"}, "0.1");

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // Lines are ordered by file first and by machine within a file, in the order the arguments
    // gave them.
    EXPECT_EQ(result.standardOutput,
        uploadedLine("first.nc", left) + uploadedLine("first.nc", right) + uploadedLine("second.GCODE", left)
            + uploadedLine("second.GCODE", right));
    for (const SimulatorProcess* machine : {&left, &right}) {
        EXPECT_EQ(machine->received(QStringLiteral("first.nc")), jobs.contents("first.nc"));
        EXPECT_EQ(machine->received(QStringLiteral("second.GCODE")), jobs.contents("second.GCODE"));
    }
    // In order: the second file's upload command comes after the first's.
    QStringList commands;
    for (const LoggedPacket& packet : left.packets()) {
        if (packet.type == QLatin1String("fileStart")) {
            commands << packet.details;
        }
    }
    ASSERT_EQ(commands.size(), 2);
    EXPECT_THAT(commands[0].toStdString(), HasSubstr("first.nc"));
    EXPECT_THAT(commands[1].toStdString(), HasSubstr("second.GCODE"));
}

// A machine that cancels every file after its second chunk: one-chunk files arrive there.
class FailingBatchTest : public ::testing::Test {
protected:
    QStringList arguments(const QStringList& extra) const
    {
        return QStringList{"upload", jobs.path("small.nc"), jobs.path("long.nc"), jobs.path("last.nc"), "--to",
                   healthy.address(), "--to", cancelling.address(), "--quiet"}
        + extra;
    }

    JobFolder jobs;
    SimulatorProcess healthy;
    // With 8192-byte chunks, small.nc (5000) and last.nc (4000) take one chunk each and long.nc
    // takes five. Only long.nc reaches a second chunk, so last.nc would have arrived had it been
    // sent; its absence shows that the batch ended.
    SimulatorProcess cancelling{{"--cancel-after", "2"}};

    void SetUp() override
    {
        jobs.write(QStringLiteral("small.nc"), 5000);
        jobs.write(QStringLiteral("long.nc"), qsizetype{5} * 8192);
        jobs.write(QStringLiteral("last.nc"), 4000);
    }
};

TEST_F(FailingBatchTest, AFailureEndsThatMachinesBatchAndSaysWhatWasNotSent)
{
    const CliResult result = runCli(arguments({}), "0.1");

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput,
        uploadedLine("small.nc", healthy) + uploadedLine("small.nc", cancelling) + uploadedLine("long.nc", healthy)
            + uploadedLine("last.nc", healthy));
    // The whole text is compared, so the failure has to come before the list of unsent files, and
    // nothing may be said about the healthy machine.
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (%1): long.nc: The machine rejected the upload: The machine "
                       "cancelled the transfer.\n"
                       "quorvel-cli: 127.0.0.1 (%1): not sent: last.nc\n")
            .arg(cancelling.address()));
    EXPECT_EQ(healthy.received(QStringLiteral("last.nc")), jobs.contents("last.nc"));
    EXPECT_EQ(cancelling.received(QStringLiteral("small.nc")), jobs.contents("small.nc"));
    EXPECT_EQ(cancelling.received(QStringLiteral("last.nc")), QByteArray());
}

TEST_F(FailingBatchTest, JsonGivesOneObjectPerFileAndMachine)
{
    const CliResult result = runCli(arguments({"--json"}), "0.1");

    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three files for two machines make six objects; a file that was not sent still gets one.
    ASSERT_EQ(lines.size(), 6) << result.standardOutput.toStdString();
    QStringList seen;
    for (const QString& line : lines) {
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        // keys() returns the names sorted, so this checks the exact set of fields and not the
        // order in which they were written.
        EXPECT_EQ(object.keys(),
            (QStringList{
                "address", "bytesSent", "error", "name", "outcome", "port", "remotePath", "seconds", "totalBytes"}))
            << line.toStdString();
        EXPECT_EQ(object.value("name").toString(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(object.value("address").toString(), QStringLiteral("127.0.0.1"));
        const QString name = object.value("remotePath").toString().section(QLatin1Char('/'), -1);
        EXPECT_EQ(object.value("remotePath").toString(), QStringLiteral("/sd/gcodes/") + name);
        EXPECT_EQ(object.value("totalBytes").toInteger(), jobs.contents(name).size());
        const QString outcome = object.value("outcome").toString();
        seen << QStringLiteral("127.0.0.1:%1 %2 %3").arg(object.value("port").toInt()).arg(name, outcome);
        if (outcome == QLatin1String("arrived")) {
            EXPECT_TRUE(object.value("error").isNull());
            EXPECT_EQ(object.value("bytesSent").toInteger(), jobs.contents(name).size());
            EXPECT_GE(object.value("seconds").toDouble(), 0.0);
        } else {
            EXPECT_FALSE(object.value("error").toString().isEmpty()) << line.toStdString();
        }
    }
    const QString ok = healthy.address();
    const QString bad = cancelling.address();
    EXPECT_EQ(seen,
        (QStringList{ok + " small.nc arrived", bad + " small.nc arrived", ok + " long.nc arrived",
            bad + " long.nc failed", ok + " last.nc arrived", bad + " last.nc notSent"}));
    EXPECT_EQ(result.standardError, QString()) << "the JSON says it all";
}

// The watched folder from a terminal, its waits shrunk to a quarter: settled after 500 ms.
TEST(WatchTest, UploadsEachNewFileOnceItHasSettledAndEndsOnCtrlC)
{
    JobFolder folder;
    // Exists before the program starts, so it belongs to the folder as found and must not be
    // uploaded.
    folder.write(QStringLiteral("there-before.nc"), 2000);
    SimulatorProcess machine;
    QProcess cli;
    startCli(cli, {"watch", folder.path(QString()), "--to", machine.address(), "--quiet"}, "0.25");
    // The start line comes once the folder as it was has been taken in.
    cli.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(cli.waitForReadyRead(10000)) << "no start line";

    // Written in pieces, each sooner after the last than the settle time.
    for (int piece = 0; piece < 4; ++piece) {
        // Four pieces of 3000 bytes with 60 ms between them stay below the 500 ms settle time. An
        // upload begun after an early piece would send fewer than 12000 bytes or print a second
        // line.
        folder.write(QStringLiteral("PIECES.NC"), 3000, QIODevice::Append);
        QThread::msleep(60);
    }
    // Saved through a temporary name and renamed; names that are skipped.
    folder.write(QStringLiteral("renamed.gcode.part"), 2500);
    folder.write(QStringLiteral(".hidden.nc"), 100);
    folder.write(QStringLiteral("backup.nc~"), 100);
    // Renaming makes the job appear complete under a name that is accepted. It follows the last
    // piece of PIECES.NC, which is expected first in the output.
    ASSERT_TRUE(QFile::rename(folder.path("renamed.gcode.part"), folder.path("renamed.gcode")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return machine.received(QStringLiteral("PIECES.NC")).size() == 12000
                && !machine.received(QStringLiteral("renamed.gcode")).isEmpty();
        },
        10000));
    // The machine can hold the file before the program has written its line, so the signal waits a
    // little. A repeated upload would also have this time to show.
    QThread::msleep(300);

    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const CliResult result = finishCli(cli);

    // An interrupt is the normal way to end a watch: the code is 0, not the 130 that an
    // interrupted upload returns.
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList lines = result.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Comparing the full list also rules out lines for the hidden file, the backup and the .part
    // name.
    EXPECT_EQ(lines,
        (QStringList{uploadedLine("PIECES.NC", machine).trimmed(), uploadedLine("renamed.gcode", machine).trimmed()}))
        << "each file once, whole";
    EXPECT_EQ(machine.received(QStringLiteral("PIECES.NC")), folder.contents("PIECES.NC"));
    EXPECT_EQ(machine.received(QStringLiteral("renamed.gcode")), folder.contents("renamed.gcode"));
    EXPECT_EQ(machine.received(QStringLiteral("there-before.nc")), QByteArray());
    EXPECT_EQ(machine.received(QStringLiteral(".hidden.nc")), QByteArray());
}

} // namespace
} // namespace quorvel::testing
