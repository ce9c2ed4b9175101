// quorvel-cli discover against one burst of announcements sent back to back on loopback: how many
// of them it lists, and how long after the burst began the last line was written. bench/README.md
// explains the figures.
//
//   quorvel-discovery-bench [--repetitions N] [--machines N] [--cli PATH]
#include "ChildProcess.h"
#include "Spread.h"
#include "support/HeldPort.h"
#include "support/SocketTable.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace quorvel::bench;
using quorvel::testing::HeldUdpPort;
using quorvel::testing::udpSocketsBoundTo;
using Clock = std::chrono::steady_clock;

// The text goes to stderr, so stdout carries only the figures. [[noreturn]] lets callers end a
// branch here without a return of their own.
[[noreturn]] void giveUp(const QString& text)
{
    std::fprintf(stderr, "quorvel-discovery-bench: %s\n", qPrintable(text));
    std::exit(1);
}

// Takes the argument after the name. When the name comes last, value() gives an empty string,
// toInt fails and the run ends with the same message as for "abc", 0 or -3; only an absent option
// falls back.
int option(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype index = arguments.indexOf(name);
    if (index < 0) {
        return fallback;
    }
    bool ok = false;
    const int value = arguments.value(index + 1).toInt(&ok);
    if (!ok || value <= 0) {
        giveUp(QStringLiteral("%1 needs a number above 0").arg(name));
    }
    return value;
}

// What the kernel grants a socket that asks for the discoverer's 4 MiB.
int grantedReceiveBuffer(asio::io_context& context)
{
    asio::ip::udp::socket socket(context, asio::ip::udp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4 * 1024 * 1024));
    asio::socket_base::receive_buffer_size granted;
    socket.get_option(granted);
    return granted.value();
}

// Counts newlines, so a line still being written does not count yet. A file that cannot be opened
// gives 0, the same as an empty one.
qsizetype linesIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

struct BurstRun {
    int listed = 0;
    double lastLineMilliseconds = 0; // from the first datagram sent to the last line seen
};

BurstRun runBurst(const QString& cli, const QString& scratch, int machines, asio::io_context& context)
{
    // Held for the whole run, so that nobody takes the port before the command binds it beside the holder.
    const HeldUdpPort held(HeldUdpPort::Sharing::withListeners);
    const quint16 port = held.port();
    const QString prefix = QDir(scratch).filePath(QStringLiteral("discover-%1").arg(port));
    ChildProcess discover(cli, {"discover", "--seconds", "2", "--port", QString::number(port)}, prefix);
    const Clock::time_point started = Clock::now();
    while (udpSocketsBoundTo(port) < 2) {
        if (Clock::now() - started > std::chrono::seconds(5)) {
            giveUp(QStringLiteral("quorvel-cli discover did not start listening"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    asio::ip::udp::socket sender(context, asio::ip::udp::v4());
    const asio::ip::udp::endpoint target(asio::ip::address_v4::loopback(), port);
    std::vector<QByteArray> announcements;
    for (int index = 0; index < machines; ++index) {
        announcements.push_back(
            QStringLiteral("Mill %1,10.1.%2.%3,2222,0").arg(index).arg(index / 250).arg(index % 250).toUtf8());
    }
    const Clock::time_point burst = Clock::now();
    for (const QByteArray& datagram : announcements) {
        sender.send_to(asio::buffer(datagram.constData(), std::size_t(datagram.size())), target);
    }
    // Watch the output until every machine is listed or the command has ended.
    const QString output = prefix + QStringLiteral(".out");
    Clock::time_point lastLine = burst;
    qsizetype seen = 0;
    while (Clock::now() - burst < std::chrono::milliseconds(1500) && seen < machines) {
        const qsizetype lines = linesIn(output);
        if (lines > seen) {
            seen = lines;
            lastLine = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const ProcessUsage usage = discover.wait();
    if (usage.exitStatus != 0) {
        giveUp(QStringLiteral("quorvel-cli discover failed: %1").arg(discover.standardError()));
    }
    const int listed = static_cast<int>(discover.standardOutput().count('\n'));
    if (listed > seen) {
        // The rest was written only as the command ended.
        lastLine = Clock::now();
    }
    return BurstRun{listed, std::chrono::duration<double, std::milli>(lastLine - burst).count()};
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    QString cli = QStringLiteral(QUORVEL_CLI_PATH);
    if (const qsizetype index = arguments.indexOf(QLatin1String("--cli")); index >= 0) {
        cli = arguments.value(index + 1);
    }
    const int repetitions = option(arguments, QStringLiteral("--repetitions"), 5);
    const int machines = option(arguments, QStringLiteral("--machines"), 1000);

    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir scratch(QDir(base).filePath(QStringLiteral("quorvel-discovery-bench-XXXXXX")));
    asio::io_context context;
    std::vector<double> listed;
    std::vector<double> lastLine;
    for (int repetition = 1; repetition <= repetitions; ++repetition) {
        std::fprintf(stderr, "repetition %d of %d\n", repetition, repetitions);
        const BurstRun run = runBurst(cli, scratch.path(), machines, context);
        listed.push_back(run.listed);
        lastLine.push_back(run.lastLineMilliseconds);
    }
    std::printf("%d announcements in one burst on loopback; receive buffer granted for 4 MiB asked: %d bytes (as asio "
                "reports it: half the kernel's doubled figure)\n",
        machines, grantedReceiveBuffer(context));
    printSpreadHeader(repetitions);
    printSpread("machines listed from the burst", listed);
    printSpread("last line written after the burst began, ms", lastLine);
    return 0;
}
