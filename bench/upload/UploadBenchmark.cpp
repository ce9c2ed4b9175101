// quorvel-cli against quorvel-sim next to the limit of each figure, measured in the same run:
// a plain two-process request-response pair that moves the same bytes (alone, N at once, delayed),
// and for the whole command L = the pair's time + the pause or the digest + the pair's start.
// Interleaved repetitions; prints min / median / max of every figure and its ratio to its limit.
// bench/README.md explains the figures.
//
//   quorvel-upload-bench [--repetitions N] [--sizes MiB,...] [--gib] [--size MiB] [--machines-size MiB]
//                        [--latency-size MiB] [--large-size MiB] [--read-ahead CHUNKS] [--pin]
//                        [--cli PATH] [--sim PATH] [--before-cli PATH --before-sim PATH]
#include "ChildProcess.h"
#include "CpuSides.h"
#include "MinimalMachine.h"
#include "RequestResponsePair.h"

#include "base/Logger.h"
#include "base/QuorvelError.h"
#include "link/NetworkThread.h"
#include "transfer/CncFileUploader.h"
#include "values/JobFile.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace quorvel;
using namespace quorvel::bench;

constexpr qint64 mebibyte = qint64(1024) * 1024;
// Taken from the uploader itself, so the pair moves chunks of the size the product sends.
constexpr int chunkSize = static_cast<int>(CncFileUploader::chunkSize);

// One build of the programs under test: the figures of each are taken in turn, every repetition.
struct Build {
    // Put in front of the row names, which keeps the figures of two builds in separate rows. It is
    // empty for the build given by --cli and --sim.
    QString label;
    QString cli;
    QString sim;
};

struct BenchOptions {
    QString cli = QStringLiteral(QUORVEL_CLI_PATH);
    QString sim = QStringLiteral(QUORVEL_SIM_PATH);
    int repetitions = 5;
    // The whole command at each size; --gib adds 1024.
    std::vector<qint64> sizes{1 * mebibyte, 64 * mebibyte, 256 * mebibyte};
    // The size of the CPU, minimal machine and large resident figures.
    qint64 size = 64 * mebibyte;
    // Each machine's file when several get it at once.
    qint64 machinesSize = 16 * mebibyte;
    std::vector<int> machineCounts{1, 2, 4, 8, 16};
    // The count at which the peak resident and CPU rows for several machines are taken, so it has
    // to appear in machineCounts for those rows to exist. It is also the number of minimal
    // machines that get the large file.
    int machines = 8;
    qint64 latencySize = 1 * mebibyte;
    std::vector<int> latencies{1, 2, 10};
    std::vector<Build> builds;
    // A sparse file of this size goes to `machines` minimal machines for the CLI's peak resident
    // size; 0 leaves it out.
    qint64 largeSize = 1024 * mebibyte;
    // Read-ahead of the in-process uploader (the minimal machine's row); -1: the product's.
    int readAhead = -1;
    // Each side of every measurement on its own half of the CPUs.
    std::optional<CpuSides> sides;

    // Without --pin this is empty, and the process started with it keeps the CPUs it inherits.
    [[nodiscard]] std::optional<cpu_set_t> machineCpus() const
    {
        return sides ? std::optional(sides->machine) : std::nullopt;
    }
    [[nodiscard]] std::optional<cpu_set_t> uploaderCpus() const
    {
        return sides ? std::optional(sides->uploader) : std::nullopt;
    }
};

// Rounds up, so a last partial chunk counts as one: with chunks of 8192 bytes, 1 MiB gives 128 and
// one byte more gives 129.
qint64 chunksOf(qint64 size)
{
    return (size + chunkSize - 1) / chunkSize;
}

double perHundredMiB(double seconds, qint64 bytes)
{
    return seconds * 100.0 * static_cast<double>(mebibyte) / static_cast<double>(bytes);
}

[[noreturn]] void giveUp(const QString& text)
{
    std::fprintf(stderr, "quorvel-upload-bench: %s\n", qPrintable(text));
    std::exit(1);
}

// A job file of `size` bytes that holds no memory and no disk: a hole of that length.
QString makeSparseJobFile(const QString& folder, qint64 size)
{
    QString path = QDir(folder).filePath(QStringLiteral("sparse-%1.nc").arg(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        giveUp(QStringLiteral("cannot make %1").arg(path));
    }
    return path;
}

// A job file of `size` bytes, written in small pieces so that this process never holds it.
QString makeJobFile(const QString& folder, qint64 size)
{
    QString path = QDir(folder).filePath(QStringLiteral("bench-%1.nc").arg(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        giveUp(QStringLiteral("cannot write %1").arg(path));
    }
    QByteArray piece(mebibyte, Qt::Uninitialized);
    // A fixed seed gives the same file in each run. The arithmetic wraps at 32 bits by design, and
    // the top byte is used because the low bits of such a generator repeat after short periods.
    quint32 state = 12345;
    for (char& byte : piece) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    for (qint64 written = 0; written < size; written += piece.size()) {
        // The same piece is written again and again, so its first byte is set to the number of the
        // MiB to make neighbouring ones differ. The number wraps after 256 MiB.
        piece[0] = static_cast<char>(written / mebibyte);
        file.write(piece.constData(), std::min<qint64>(piece.size(), size - written));
    }
    return path;
}

struct PairRun {
    double seconds = 0;      // the longest chunk phase, first request to last answer
    double startSeconds = 0; // the uploader's process beyond its chunk phase: start, connect, end
    double meanDelaySeconds = 0;
    double machineCpuSeconds = 0;  // all machine sides
    double uploaderCpuSeconds = 0; // all uploader sides
    double peakResidentMiB = 0;    // the uploader's side
};

// `count` pairs at once; both sides of each are fresh processes of this program, as quorvel-sim
// and quorvel-cli are.
PairRun runPairs(const BenchOptions& options, const QString& self, const QString& scratch, qint64 size,
    std::chrono::microseconds delay, int count = 1)
{
    // The machine sides are all started before the first port is read, so they come up side by
    // side.
    std::vector<std::unique_ptr<ChildProcess>> machines;
    std::vector<std::unique_ptr<ChildProcess>> uploaders;
    for (int index = 0; index < count; ++index) {
        machines.push_back(std::make_unique<ChildProcess>(self,
            QStringList{
                QStringLiteral("--pair-machine"), QString::number(chunksOf(size)), QString::number(delay.count())},
            QDir(scratch).filePath(QStringLiteral("pair-machine-%1").arg(index)), options.machineCpus()));
    }
    for (int index = 0; index < count; ++index) {
        // firstLine() blocks until the machine side has printed its port, which it does only after
        // it listens. The uploader therefore has a socket to connect to from the start, and no
        // waiting for one slips into its wall time.
        const quint16 port = listeningPort(machines[index]->firstLine());
        if (port == 0) {
            giveUp(QStringLiteral("the pair's machine side did not start: %1").arg(machines[index]->standardError()));
        }
        uploaders.push_back(
            std::make_unique<ChildProcess>(self, QStringList{QStringLiteral("--pair-uploader"), QString::number(port)},
                QDir(scratch).filePath(QStringLiteral("pair-uploader-%1").arg(index)), options.uploaderCpus()));
    }
    PairRun run;
    for (int index = 0; index < count; ++index) {
        const ProcessUsage machineUsage = machines[index]->wait();
        const ProcessUsage uploaderUsage = uploaders[index]->wait();
        // The machine side prints its port on the first line and its two figures on the second. If
        // the second is missing, value(1) is empty and splits into a single item, so the size
        // check below catches it.
        const QList<QByteArray> figures = machines[index]->standardOutput().split('\n').value(1).split(' ');
        if (machineUsage.exitStatus != 0 || uploaderUsage.exitStatus != 0 || figures.size() != 2) {
            giveUp(QStringLiteral("the pair failed: %1 %2")
                       .arg(machines[index]->standardError(), uploaders[index]->standardError()));
        }
        const double seconds = figures.at(0).toDouble();
        // Pairs run at the same time, so times are combined by their maximum and CPU seconds by
        // their sum. Two pairs with phases of 0.5 and 0.6 s and uploader CPU of 0.1 and 0.2 s give
        // 0.6 s and 0.3 s.
        run.seconds = std::max(run.seconds, seconds);
        // What the uploader's process took outside its chunk phase: a wall time of 0.55 s with a
        // phase of 0.50 s leaves 0.05 s. This maximum is taken on its own and may come from
        // another pair than the longest phase.
        run.startSeconds = std::max(run.startSeconds, uploaderUsage.wallSeconds - seconds);
        run.meanDelaySeconds = std::max(run.meanDelaySeconds, figures.at(1).toDouble());
        run.machineCpuSeconds += machineUsage.cpuSeconds;
        run.uploaderCpuSeconds += uploaderUsage.cpuSeconds;
        run.peakResidentMiB = std::max(run.peakResidentMiB, uploaderUsage.peakResidentMiB);
    }
    return run;
}

// Qt's MD5 of the file as the uploader takes it (1 MiB reads), in this process: the part of L that
// the digest sets for large files.
double digestSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        giveUp(QStringLiteral("cannot read %1").arg(path));
    }
    const auto begin = std::chrono::steady_clock::now();
    QCryptographicHash digest(QCryptographicHash::Md5);
    QByteArray piece(mebibyte, Qt::Uninitialized);
    for (qint64 count = 0; (count = file.read(piece.data(), piece.size())) > 0;) {
        // The last read usually fills only part of the buffer, so just the bytes that were read go
        // into the digest.
        digest.addData(QByteArrayView(piece).first(count));
    }
    (void)digest.result();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

struct CliRun {
    double wallSeconds = 0;
    double bytesPerSecond = 0;      // all machines' bytes over the whole command
    double chunkBytesPerSecond = 0; // all machines' bytes over the longest chunk phase
    double cliCpuSeconds = 0;
    double simulatorCpuSeconds = 0; // all simulators
    double peakResidentMiB = 0;     // quorvel-cli
};

// The chunk phase a simulator reports when it stored the file.
double chunkPhaseSeconds(const QByteArray& report)
{
    static const QRegularExpression pattern(QStringLiteral("chunks in ([0-9.]+) s"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(report));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// Starts the simulators, waits for their ports, then runs one quorvel-cli that uploads the file to
// them all. Wall time and peak size come from the command's process, and the chunk phase from what
// the simulators report on stderr.
CliRun runCli(const BenchOptions& options, const Build& build, const QString& scratch, const QString& file, qint64 size,
    int machines, const QStringList& simOptions)
{
    std::vector<std::unique_ptr<ChildProcess>> simulators;
    QStringList arguments{QStringLiteral("upload"), file, QStringLiteral("--quiet")};
    for (int index = 0; index < machines; ++index) {
        // A folder per simulator keeps the stored files and the output of simulators running
        // together apart. The folders are used again in later repetitions, which mkpath allows.
        const QString folder = QDir(scratch).filePath(QStringLiteral("machine-%1").arg(index));
        QDir().mkpath(folder);
        simulators.push_back(std::make_unique<ChildProcess>(build.sim,
            QStringList{"--port", "0", "--once", "--folder", folder} + simOptions, folder + QStringLiteral("/sim"),
            options.machineCpus()));
        // Waiting here means that the simulators listen before the command is started, so their
        // start is no part of its wall time.
        const quint16 port = listeningPort(simulators.back()->firstLine());
        if (port == 0) {
            giveUp(QStringLiteral("quorvel-sim did not start: %1").arg(simulators.back()->standardError()));
        }
        arguments << QStringLiteral("--to") << QStringLiteral("127.0.0.1:%1").arg(port);
    }
    ChildProcess cli(build.cli, arguments, QDir(scratch).filePath(QStringLiteral("cli")), options.uploaderCpus());
    const ProcessUsage cliUsage = cli.wait();
    if (cliUsage.exitStatus != 0) {
        giveUp(QStringLiteral("quorvel-cli failed: %1").arg(cli.standardError()));
    }
    // The two rates stay 0 until the simulators have been reaped, since the chunk rate needs the
    // longest phase among them.
    CliRun run{cliUsage.wallSeconds, 0, 0, cliUsage.cpuSeconds, 0, cliUsage.peakResidentMiB};
    double longestChunkPhase = 0;
    for (const std::unique_ptr<ChildProcess>& simulator : simulators) {
        const ProcessUsage usage = simulator->wait();
        const double phase = chunkPhaseSeconds(simulator->standardError());
        // A phase of 0 would also end up as the divisor of the chunk rate below, so it has to stop
        // the run here.
        if (usage.exitStatus != 0 || phase <= 0) {
            giveUp(QStringLiteral("quorvel-sim did not store the file: %1").arg(simulator->standardError()));
        }
        run.simulatorCpuSeconds += usage.cpuSeconds;
        longestChunkPhase = std::max(longestChunkPhase, phase);
    }
    // The command sends the whole file to each machine, so the bytes are multiplied: 8 machines
    // with 16 MiB each in 0.5 s make 256 MiB/s.
    const double bytes = static_cast<double>(size) * machines;
    run.bytesPerSecond = bytes / run.wallSeconds;
    run.chunkBytesPerSecond = bytes / longestChunkPhase;
    return run;
}

struct EngineUpload {
    double bytesPerSecond = 0; // the uploader's own rate over its transfer
    double seconds = 0;        // from the call to its end
};

// The uploader in this process against a machine that checks nothing: `uploads` uploads of the
// file in turn, each to a machine of its own, through one engine (so a repeat finds the digest
// it took before); the figures of the last. `pinned`: the machine's thread on the machine's side,
// the uploader's threads on the other.
EngineUpload uploadToMinimalMachines(const QString& path, int readAhead, bool pinned, int uploads)
{
    const std::optional<CpuSides> sides = pinned ? std::optional(CpuSides::ofThisProcess()) : std::nullopt;
    std::optional<PinnedThread> uploaderSide;
    JobFilePool::Settings settings = JobFilePool::defaultSettings();
    // Any value from 0 up replaces the product's setting, so 0 is a real choice and only a
    // negative number means that none was made.
    if (readAhead >= 0) {
        settings.readAheadChunks = readAhead;
    }
    const auto files = std::make_shared<JobFilePool>(settings);
    NetworkThread network;
    const CncFileUploader uploader(files, std::make_shared<CapturingLogger>());
    EngineUpload last;
    for (int upload = 0; upload < uploads; ++upload) {
        // A machine serves a single connection, so each upload needs a new one, while the uploader
        // and its file pool stay the same throughout.
        const MinimalMachine machine(sides ? std::optional(sides->machine) : std::nullopt);
        // Set in the first pass only; the guard then keeps this thread on the uploader's CPUs
        // until the function returns.
        if (sides && !uploaderSide) {
            uploaderSide.emplace(sides->uploader);
        }
        // The mutex guards `done`, `failure` and `rate`, which the callbacks write and this thread
        // reads once the wait is over.
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
        double rate = 0;
        const auto begin = std::chrono::steady_clock::now();
        asio::co_spawn(asio::make_strand(network.context()),
            uploader.upload(JobFile::fromLocation(QUrl::fromLocalFile(path)),
                Machine{"minimal", std::nullopt, "127.0.0.1", machine.port(), ConnectionStatus::discovered},
                [&](const TransferProgress& progress) {
                    // Progress is reported along the way; only a report with all bytes sent gives
                    // the rate over the whole transfer, so earlier ones are passed over.
                    if (progress.phase == TransferProgress::Phase::uploading
                        && progress.bytesSent == progress.totalBytes) {
                        const std::scoped_lock lock(mutex);
                        rate = progress.bytesPerSecond;
                    }
                }),
            [&](std::exception_ptr error) {
                {
                    const std::scoped_lock lock(mutex);
                    done = true;
                    failure = std::move(error);
                }
                ended.notify_all();
            });
        std::unique_lock lock(mutex);
        // The predicate covers an upload that ended before the wait began as well as a wake-up
        // without cause.
        ended.wait(lock, [&] { return done; });
        if (failure) {
            giveUp(QStringLiteral("upload to the minimal machine failed: %1").arg(describeError(failure)));
        }
        // Overwritten in each pass, so with two uploads the caller gets the figures of the one
        // that found the digest already taken.
        last = EngineUpload{rate, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count()};
    }
    return last;
}

// One row of the table: a figure per repetition, and its ratio to the reference of that repetition.
struct Figure {
    explicit Figure(QString name, QString ratioTo = {}) : name(std::move(name)), ratioTo(std::move(ratioTo)) { }

    QString name;
    QString ratioTo;
    std::vector<double> values;
    // Can be shorter than `values` or empty, because a ratio is added only when its divisor is
    // above 0. A repetition's position in one list need not match the other.
    std::vector<double> ratios;

    // A rate, a size or a CPU time: the ratio is value / reference.
    void add(double value, double reference = 0)
    {
        values.push_back(value);
        // The default reference of 0 means that there is nothing to compare with, and print() then
        // leaves the ratio column out. A CPU time of 0.6 against 0.4 gives 1.5, so above 1 is more
        // than the reference.
        if (reference > 0) {
            ratios.push_back(value / reference);
        }
    }
    // A time against the least it could take: the ratio is limit / seconds, 1.0 at the limit.
    void addTime(double seconds, double limit)
    {
        values.push_back(seconds);
        // The division is the other way round from add(): a limit of 1.2 s against a measured 1.5
        // s gives 0.8, and a lower ratio means further from the limit.
        if (seconds > 0) {
            ratios.push_back(limit / seconds);
        }
    }
};

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

// Takes the values by copy because it sorts them, while the figure keeps the order of its
// repetitions. An even count has no middle value, so the two central ones are averaged: 4, 1, 3, 2
// gives 1, 2.5 and 4.
Spread spreadOf(std::vector<double> values)
{
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return Spread{values.front(), median, values.back()};
}

void print(const std::vector<Figure>& figures, int repetitions)
{
    std::printf("%d interleaved repetitions; min / median / max\n\n", repetitions);
    std::printf("%-48s %10s %10s %10s   %s\n", "figure", "min", "median", "max", "ratio: min / median / max");
    for (const Figure& figure : figures) {
        if (figure.values.empty()) {
            continue; // a measurement that was left out
        }
        const Spread value = spreadOf(figure.values);
        std::printf("%-48s %10.3f %10.3f %10.3f", qPrintable(figure.name), value.min, value.median, value.max);
        if (!figure.ratios.empty()) {
            // The spread is taken over the ratios themselves, not worked out from the spreads of
            // value and reference. Each ratio pairs two measurements of one repetition, so a slow
            // spell that hits both largely cancels out.
            const Spread ratio = spreadOf(figure.ratios);
            std::printf("   %.3f / %.3f / %.3f of %s", ratio.min, ratio.median, ratio.max, qPrintable(figure.ratioTo));
        }
        std::printf("\n");
    }
}

// The option's number is multiplied by `unit`, while the fallback is returned as it is and must
// already be in the final unit. With mebibyte as the unit, "--size 64" gives 67108864; a plain
// count passes 1.
qint64 sizeOption(const QStringList& arguments, const QString& name, qint64 fallback, qint64 unit)
{
    const qsizetype index = arguments.indexOf(name);
    if (index < 0) {
        return fallback;
    }
    bool ok = false;
    // When the name is the last argument, value() gives an empty string, which fails to convert
    // and ends the run with the message below.
    const qint64 value = arguments.value(index + 1).toLongLong(&ok);
    if (!ok || value <= 0) {
        giveUp(QStringLiteral("%1 needs a number above 0").arg(name));
    }
    return value * unit;
}

// In a process of its own: the file it holds would otherwise be counted in the peak resident size
// of every process started after it.
EngineUpload minimalMachineRun(
    const BenchOptions& options, const QString& self, const QString& scratch, const QString& file, int uploads)
{
    // The order of these arguments is what main() reads back by position under --minimal-machine,
    // and it also checks their number, so the two places have to change together.
    ChildProcess child(self,
        {QStringLiteral("--minimal-machine"), file, QString::number(options.readAhead),
            options.sides ? QStringLiteral("pinned") : QStringLiteral("free"), QString::number(uploads)},
        QDir(scratch).filePath("minimal"));
    const ProcessUsage usage = child.wait();
    // The child prints its rate and its seconds on one line; anything but two items counts as a
    // failed run.
    const QList<QByteArray> figures = child.standardOutput().trimmed().split(' ');
    if (usage.exitStatus != 0 || figures.size() != 2) {
        giveUp(QStringLiteral("the upload to the minimal machine failed: %1").arg(child.standardError()));
    }
    return EngineUpload{figures.at(0).toDouble(), figures.at(1).toDouble()};
}

// In a process of its own: `count` minimal machines, their ports on the first line; ends once
// each has served its upload.
int minimalMachines(int count)
{
    // Held by pointer because a MinimalMachine can be neither copied nor moved.
    std::vector<std::unique_ptr<MinimalMachine>> machines;
    QStringList ports;
    for (int index = 0; index < count; ++index) {
        machines.push_back(std::make_unique<MinimalMachine>());
        ports << QString::number(machines.back()->port());
    }
    // Printed once every machine has been constructed, so the reader of the line gets the complete
    // list at once. The flush is needed because output to a file is buffered, and the parent waits
    // for this line while the process goes on running.
    std::printf("%s\n", qPrintable(ports.join(QLatin1Char(' '))));
    std::fflush(stdout);
    for (const std::unique_ptr<MinimalMachine>& machine : machines) {
        machine->waitUntilServed();
    }
    return 0;
}

// quorvel-cli uploading a file to that many minimal machines at once; the CLI's own figures.
ProcessUsage runCliToMinimalMachines(
    const BenchOptions& options, const Build& build, const QString& self, const QString& scratch, const QString& file)
{
    ChildProcess machines(self, {QStringLiteral("--minimal-machines"), QString::number(options.machines)},
        QDir(scratch).filePath(QStringLiteral("minimal-machines")));
    QStringList arguments{QStringLiteral("upload"), file, QStringLiteral("--quiet")};
    // firstLine() blocks until the helper has printed its ports, and each port becomes one more
    // target of the same command.
    for (const QByteArray& port : machines.firstLine().trimmed().split(' ')) {
        arguments << QStringLiteral("--to") << QStringLiteral("127.0.0.1:%1").arg(QString::fromLatin1(port));
    }
    ChildProcess cli(build.cli, arguments, QDir(scratch).filePath(QStringLiteral("cli-large")));
    const ProcessUsage usage = cli.wait();
    (void)machines.wait();
    if (usage.exitStatus != 0) {
        giveUp(QStringLiteral("quorvel-cli failed on the large file: %1").arg(cli.standardError()));
    }
    return usage;
}

// The helper behind --pair-machine. The port has to be printed and flushed before requestChunks,
// which blocks until an uploader connects: runPairs starts that uploader only after reading the
// line.
int pairMachine(const QStringList& arguments)
{
    std::uint16_t port = 0;
    const int listener = listenOnLoopback(port);
    std::printf("listening on 127.0.0.1:%u\n", port);
    std::fflush(stdout);
    // Argument 2 is the number of chunks and argument 3 the delay in microseconds, as runPairs
    // passes them.
    const PairTiming timing = requestChunks(
        listener, arguments.at(2).toLongLong(), chunkSize, std::chrono::microseconds(arguments.at(3).toLongLong()));
    // Becomes the second line of the output, where runPairs looks for exactly two figures
    // separated by a space.
    std::printf("%.9f %.9f\n", timing.seconds, timing.meanDelaySeconds);
    return 0;
}

// The helper behind --pair-uploader. It returns when the machine's side closes the connection, so
// its wall time spans the start, the connect, the chunks and the end.
int pairUploader(const QStringList& arguments)
{
    answerRequests(connectToLoopback(arguments.at(2).toUShort()), chunkSize);
    return 0;
}

// The rows in the order they were first named.
class Table {
public:
    // Finds a row by its full name or adds it, so whatever should stay apart, such as size, count
    // or build label, has to be in the name. `ratioTo` counts only when the row is created. The
    // reference points into a vector that the next new row may move, so callers use it at once and
    // do not keep it.
    Figure& row(const QString& name, const QString& ratioTo = {})
    {
        for (Figure& figure : figures_) {
            if (figure.name == name) {
                return figure;
            }
        }
        figures_.emplace_back(name, ratioTo);
        return figures_.back();
    }
    [[nodiscard]] const std::vector<Figure>& figures() const { return figures_; }

private:
    std::vector<Figure> figures_;
};

std::vector<qint64> sizesOption(const QStringList& arguments, std::vector<qint64> fallback)
{
    const qsizetype index = arguments.indexOf(QStringLiteral("--sizes"));
    if (index < 0) {
        return fallback;
    }
    std::vector<qint64> sizes;
    // "1,64" gives 1 MiB and 64 MiB. An empty item, as in "1,,64" or when the list is missing,
    // does not convert and ends the run.
    for (const QString& item : arguments.value(index + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 value = item.toLongLong(&ok);
        if (!ok || value <= 0) {
            giveUp(QStringLiteral("--sizes needs MiB above 0, separated by commas"));
        }
        sizes.push_back(value * mebibyte);
    }
    return sizes;
}

// Enters L as the larger of this and the digest, not as their sum: with a digest of 0.05 s the
// pause counts, and with one of 0.6 s the digest does.
constexpr double commandPauseSeconds = 0.2;

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    // The program starts itself again for the helper roles, and these four branches must come
    // before the options are read, so that a helper does its one job and returns. Each asks for
    // the exact number of arguments its caller passes.
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--pair-machine")) {
        return pairMachine(arguments);
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--pair-uploader")) {
        return pairUploader(arguments);
    }
    if (arguments.size() == 6 && arguments.at(1) == QLatin1String("--minimal-machine")) {
        const EngineUpload upload = uploadToMinimalMachines(arguments.at(2), arguments.at(3).toInt(),
            arguments.at(4) == QLatin1String("pinned"), arguments.at(5).toInt());
        std::printf("%.1f %.6f\n", upload.bytesPerSecond, upload.seconds);
        return 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--minimal-machines")) {
        return minimalMachines(arguments.at(2).toInt());
    }
    BenchOptions options;
    QString beforeCli;
    QString beforeSim;
    // Ties each option name to the string it fills, so one loop serves the four paths.
    for (const auto& [name, path] : {std::pair{"--cli", &options.cli}, std::pair{"--sim", &options.sim},
             std::pair{"--before-cli", &beforeCli}, std::pair{"--before-sim", &beforeSim}}) {
        if (const qsizetype index = arguments.indexOf(QLatin1String(name)); index >= 0) {
            *path = arguments.value(index + 1);
        }
    }
    // Added after the paths have been read, because Build copies them. Without the --before
    // options this is the only build.
    options.builds.push_back(Build{QString(), options.cli, options.sim});
    if (!beforeCli.isEmpty() || !beforeSim.isEmpty()) {
        if (beforeCli.isEmpty() || beforeSim.isEmpty()) {
            giveUp(QStringLiteral("--before-cli and --before-sim go together"));
        }
        options.builds.push_back(Build{QStringLiteral("before: "), beforeCli, beforeSim});
    }
    options.repetitions = static_cast<int>(sizeOption(arguments, "--repetitions", options.repetitions, 1));
    options.sizes = sizesOption(arguments, options.sizes);
    if (arguments.contains(QStringLiteral("--gib"))) {
        options.sizes.push_back(1024 * mebibyte);
    }
    options.size = sizeOption(arguments, "--size", options.size, mebibyte);
    options.machinesSize = sizeOption(arguments, "--machines-size", options.machinesSize, mebibyte);
    options.latencySize = sizeOption(arguments, "--latency-size", options.latencySize, mebibyte);
    // sizeOption refuses 0, so the 0 that turns the large file off is recognised first. When the
    // option is absent, indexOf gives -1 and the lookup falls on argument 0, the program's own
    // name, which does not read as "0".
    const bool noLargeFile
        = arguments.value(arguments.indexOf(QStringLiteral("--large-size")) + 1) == QLatin1String("0");
    options.largeSize = noLargeFile ? 0 : sizeOption(arguments, "--large-size", options.largeSize, mebibyte);
    if (const qsizetype index = arguments.indexOf(QStringLiteral("--read-ahead")); index >= 0) {
        options.readAhead = arguments.value(index + 1).toInt();
    }
    if (arguments.contains(QStringLiteral("--pin"))) {
        options.sides = CpuSides::ofThisProcess();
    }
    // The CPU rows and the engine's row are filled inside the loop over the sizes, when the size
    // equals options.size. If it were not in the list, those rows would be missing.
    if (std::find(options.sizes.begin(), options.sizes.end(), options.size) == options.sizes.end()) {
        options.sizes.push_back(options.size);
    }

    // Files and the simulators' folders in memory where the system offers it, so the disk is no factor.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // Removed with everything in it when main returns, so the job files do not stay behind in
    // memory.
    QTemporaryDir scratch(QDir(base).filePath(QStringLiteral("quorvel-bench-XXXXXX")));
    std::map<qint64, QString> files;
    for (const qint64 size : options.sizes) {
        files.emplace(size, makeJobFile(scratch.path(), size));
    }
    // The path depends on the size alone and the content is always generated alike, so a size that
    // is also in the list above gives the same file with the same bytes.
    const QString machinesFile = makeJobFile(scratch.path(), options.machinesSize);
    const QString latencyFile = makeJobFile(scratch.path(), options.latencySize);
    const QString largeFile = options.largeSize > 0 ? makeSparseJobFile(scratch.path(), options.largeSize) : QString();
    // The path this program was started by; the helper processes are launched through it.
    const QString self = arguments.first();
    const auto mibOf = [](qint64 size) { return QString::number(size / mebibyte); };
    const QString many = QString::number(options.machines);
    const QString pairName = QStringLiteral("the pair");
    const QString limitName = QStringLiteral("L");
    const qint64 largest = *std::max_element(options.sizes.begin(), options.sizes.end());
    Table table;

    for (int repetition = 1; repetition <= options.repetitions; ++repetition) {
        std::fprintf(stderr, "repetition %d of %d\n", repetition, options.repetitions);
        // Each build goes first in every other repetition: neither gains from the other's warm caches.
        std::vector<Build> builds = options.builds;
        if (repetition % 2 == 0) {
            std::reverse(builds.begin(), builds.end());
        }
        for (const qint64 size : options.sizes) {
            const QString mib = mibOf(size);
            const QString& file = files.at(size);
            // The pair and the digest are measured anew in each repetition, right before the runs
            // they are compared with, so that both sides of a ratio meet similar conditions.
            const PairRun pair = runPairs(options, self, scratch.path(), size, {});
            const double digest = digestSeconds(file);
            // The least the whole command could take. A pair of 0.50 s, a digest of 0.10 s and a
            // start of 0.01 s make 0.50 + 0.20 + 0.01 = 0.71 s, the pause being longer than the
            // digest.
            const double limit = pair.seconds + std::max(commandPauseSeconds, digest) + pair.startSeconds;
            table.row(QStringLiteral("pair, %1 MiB, s").arg(mib)).add(pair.seconds);
            table.row(QStringLiteral("Qt MD5 of %1 MiB, s").arg(mib)).add(digest);
            table.row(QStringLiteral("L, %1 MiB, s").arg(mib)).add(limit);
            const double pairUploaderCpu = perHundredMiB(pair.uploaderCpuSeconds, size);
            const double pairMachineCpu = perHundredMiB(pair.machineCpuSeconds, size);
            if (size == options.size) {
                table.row(QStringLiteral("CPU s per 100 MiB, pair, uploader's side")).add(pairUploaderCpu);
                table.row(QStringLiteral("CPU s per 100 MiB, pair, machine's side")).add(pairMachineCpu);
            }
            for (const Build& build : builds) {
                const CliRun one = runCli(options, build, scratch.path(), file, size, 1, {});
                // Turns the rate back into seconds: for one machine this is the chunk phase its
                // simulator reported, which is what the pair's seconds measure too.
                const double chunkSeconds = static_cast<double>(size) / one.chunkBytesPerSecond;
                table.row(build.label + QStringLiteral("cli->sim, %1 MiB, whole command, s").arg(mib), limitName)
                    .addTime(one.wallSeconds, limit);
                table.row(build.label + QStringLiteral("cli->sim, %1 MiB, chunk phase, s").arg(mib), pairName)
                    .addTime(chunkSeconds, pair.seconds);
                table.row(build.label + QStringLiteral("quorvel-cli peak resident, %1 MiB, MiB").arg(mib))
                    .add(one.peakResidentMiB);
                if (size == options.size) {
                    const QString uploaderSide = QStringLiteral("the pair's uploader");
                    table.row(build.label + QStringLiteral("CPU s per 100 MiB, quorvel-cli"), uploaderSide)
                        .add(perHundredMiB(one.cliCpuSeconds, size), pairUploaderCpu);
                    // The digest's elapsed time in this process is taken as its CPU cost in
                    // quorvel-cli. The pair computes no digest, so this row compares the transfer
                    // work alone.
                    table
                        .row(build.label + QStringLiteral("CPU s per 100 MiB, quorvel-cli less the digest"),
                            uploaderSide)
                        .add(perHundredMiB(one.cliCpuSeconds - digest, size), pairUploaderCpu);
                    table
                        .row(build.label + QStringLiteral("CPU s per 100 MiB, quorvel-sim"),
                            QStringLiteral("the pair's machine"))
                        .add(perHundredMiB(one.simulatorCpuSeconds, size), pairMachineCpu);
                }
            }
            if (size == options.size) {
                // Taken once per repetition and not per build, because the uploader measured here
                // is the one linked into this program.
                const EngineUpload engine = minimalMachineRun(options, self, scratch.path(), file, 1);
                table.row(QStringLiteral("engine->minimal machine, %1 MiB, chunk phase, s").arg(mib), pairName)
                    .addTime(static_cast<double>(size) / engine.bytesPerSecond, pair.seconds);
            }
            if (size == largest) {
                // The second upload of one engine: the digest of the first is reused.
                const EngineUpload repeat = minimalMachineRun(options, self, scratch.path(), file, 2);
                // The limit here has the pause but no digest, as the repeated upload does not
                // compute one, and no process start, as both uploads run in one process.
                table
                    .row(QStringLiteral("engine->minimal machine, %1 MiB again, whole upload, s").arg(mib),
                        QStringLiteral("the pair + pause"))
                    .addTime(repeat.seconds, pair.seconds + commandPauseSeconds);
            }
        }

        const QString perMachine = mibOf(options.machinesSize);
        // Measured once for all the counts, since the file is the same, and counted once in L
        // however many machines receive it.
        const double machinesDigest = digestSeconds(machinesFile);
        for (const int count : options.machineCounts) {
            const QString n = QString::number(count);
            const PairRun pairs = runPairs(options, self, scratch.path(), options.machinesSize, {}, count);
            const double limit = pairs.seconds + std::max(commandPauseSeconds, machinesDigest) + pairs.startSeconds;
            table.row(QStringLiteral("%1 pairs at once, %2 MiB each, s").arg(n, perMachine)).add(pairs.seconds);
            for (const Build& build : builds) {
                const CliRun several
                    = runCli(options, build, scratch.path(), machinesFile, options.machinesSize, count, {});
                // The rate covers all machines together, so the size is multiplied by the count
                // before dividing: 4 machines with 16 MiB each at 128 MiB/s took 0.5 s.
                const double chunkSeconds
                    = static_cast<double>(options.machinesSize) * count / several.chunkBytesPerSecond;
                table
                    .row(build.label + QStringLiteral("cli->%1 sims, %2 MiB each, chunk phase, s").arg(n, perMachine),
                        QStringLiteral("%1 pairs at once").arg(n))
                    .addTime(chunkSeconds, pairs.seconds);
                table
                    .row(build.label + QStringLiteral("cli->%1 sims, %2 MiB each, whole command, s").arg(n, perMachine),
                        limitName)
                    .addTime(several.wallSeconds, limit);
                if (count == options.machines) {
                    // The reference is the largest single uploader process among the pairs, while
                    // quorvel-cli serves all the machines from one process, so this ratio is not
                    // per machine.
                    table
                        .row(build.label + QStringLiteral("quorvel-cli peak resident, %1 machines, MiB").arg(n),
                            pairName)
                        .add(several.peakResidentMiB, pairs.peakResidentMiB);
                    // The digest is taken off once, not once per machine, and both sides are
                    // divided by the bytes of all machines together.
                    table
                        .row(build.label + QStringLiteral("CPU s per 100 MiB, quorvel-cli, %1 machines").arg(n),
                            QStringLiteral("%1 pairs' uploaders").arg(n))
                        .add(perHundredMiB(several.cliCpuSeconds - machinesDigest, options.machinesSize * count),
                            perHundredMiB(pairs.uploaderCpuSeconds, options.machinesSize * count));
                }
            }
        }

        for (const int milliseconds : options.latencies) {
            const QString ms = QString::number(milliseconds);
            const auto latency = std::chrono::milliseconds(milliseconds);
            // The milliseconds convert to the microseconds that runPairs expects without loss. The
            // simulator below is given the same number through --latency.
            const PairRun delayed = runPairs(options, self, scratch.path(), options.latencySize, latency);
            table.row(QStringLiteral("pair, %1 ms delay, %2 MiB, s").arg(ms, mibOf(options.latencySize)))
                .add(delayed.seconds);
            // A sleep can last longer than asked, so the delay that really occurred is shown
            // beside the one requested; the factor turns seconds into milliseconds.
            table.row(QStringLiteral("pair, %1 ms delay, measured delay per request, ms").arg(ms))
                .add(delayed.meanDelaySeconds * 1e3);
            for (const Build& build : builds) {
                const CliRun slow = runCli(options, build, scratch.path(), latencyFile, options.latencySize, 1,
                    {QStringLiteral("--latency"), ms});
                table
                    .row(build.label + QStringLiteral("cli->sim, %1 ms latency, chunk phase, s").arg(ms),
                        QStringLiteral("the delayed pair"))
                    .addTime(static_cast<double>(options.latencySize) / slow.chunkBytesPerSecond, delayed.seconds);
            }
        }

        // The path is empty when --large-size is 0, and then these rows are never created.
        if (!largeFile.isEmpty()) {
            const QString large = mibOf(options.largeSize);
            for (const Build& build : builds) {
                const ProcessUsage usage = runCliToMinimalMachines(options, build, self, scratch.path(), largeFile);
                // Neither of these two rows has a reference, since no pair is run with the large
                // file, so they are printed without a ratio.
                table
                    .row(build.label
                        + QStringLiteral("quorvel-cli peak resident, sparse %1 MiB to %2 minimal, MiB")
                              .arg(large, many))
                    .add(usage.peakResidentMiB);
                table.row(build.label + QStringLiteral("cli->%1 minimal machines, sparse %2 MiB, s").arg(many, large))
                    .add(usage.wallSeconds);
            }
        }
    }
    std::printf("%d-byte chunks over loopback; L = pair + max(%.1f s pause, Qt MD5) + the pair's start%s\n", chunkSize,
        commandPauseSeconds, options.sides ? "; each side on its own half of the CPUs" : "");
    if (options.builds.size() > 1) {
        // The build to compare with was added last, so back() is the one given by the --before
        // options.
        std::printf("before: %s, %s\n", qPrintable(options.builds.back().cli), qPrintable(options.builds.back().sim));
    }
    print(table.figures(), options.repetitions);
    return 0;
}
