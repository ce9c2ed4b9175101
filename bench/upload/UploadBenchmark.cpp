// quorvel-cli against quorvel-sim next to a plain two-process request-response pair that moves the
// same bytes, in interleaved repetitions; prints min / median / max of every figure and its ratio to
// the pair. bench/README.md explains the figures.
//
//   quorvel-upload-bench [--repetitions N] [--size MiB] [--machines N] [--latency-size MiB] [--latency ms]
//                        [--large-size MiB] [--read-ahead CHUNKS] [--pin] [--cli PATH] [--sim PATH]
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

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace quorvel;
using namespace quorvel::bench;

constexpr qint64 mebibyte = qint64(1024) * 1024;
constexpr int chunkSize = static_cast<int>(CncFileUploader::chunkSize);

struct BenchOptions {
    QString cli = QStringLiteral(QUORVEL_CLI_PATH);
    QString sim = QStringLiteral(QUORVEL_SIM_PATH);
    int repetitions = 5;
    qint64 size = 64 * mebibyte;
    int machines = 8;
    qint64 latencySize = 4 * mebibyte;
    int latencyMilliseconds = 2;
    // A sparse file of this size goes to `machines` minimal machines for the CLI's peak resident
    // size; 0 leaves it out.
    qint64 largeSize = 1024 * mebibyte;
    // Read-ahead of the in-process uploader (the minimal machine's row); -1: the product's.
    int readAhead = -1;
    // Each side of every measurement on its own half of the CPUs.
    std::optional<CpuSides> sides;

    [[nodiscard]] std::optional<cpu_set_t> machineCpus() const
    {
        return sides ? std::optional(sides->machine) : std::nullopt;
    }
    [[nodiscard]] std::optional<cpu_set_t> uploaderCpus() const
    {
        return sides ? std::optional(sides->uploader) : std::nullopt;
    }
};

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
    quint32 state = 12345;
    for (char& byte : piece) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    for (qint64 written = 0; written < size; written += piece.size()) {
        piece[0] = static_cast<char>(written / mebibyte);
        file.write(piece.constData(), std::min<qint64>(piece.size(), size - written));
    }
    return path;
}

struct PairRun {
    double bytesPerSecond = 0;
    double meanDelaySeconds = 0;
    double cpuSeconds = 0;      // both processes
    double peakResidentMiB = 0; // the uploader's side
};

// Both sides are fresh processes of this program, as quorvel-sim and quorvel-cli are.
PairRun runPair(const BenchOptions& options, const QString& self, const QString& scratch, qint64 size,
    std::chrono::microseconds delay)
{
    ChildProcess machine(self,
        {QStringLiteral("--pair-machine"), QString::number(chunksOf(size)), QString::number(delay.count())},
        QDir(scratch).filePath(QStringLiteral("pair-machine")), options.machineCpus());
    const quint16 port = listeningPort(machine.firstLine());
    if (port == 0) {
        giveUp(QStringLiteral("the pair's machine side did not start: %1").arg(machine.standardError()));
    }
    ChildProcess uploader(self, {QStringLiteral("--pair-uploader"), QString::number(port)},
        QDir(scratch).filePath("pair-uploader"), options.uploaderCpus());
    const ProcessUsage machineUsage = machine.wait();
    const ProcessUsage uploaderUsage = uploader.wait();
    const QList<QByteArray> figures = machine.standardOutput().split('\n').value(1).split(' ');
    if (machineUsage.exitStatus != 0 || uploaderUsage.exitStatus != 0 || figures.size() != 2) {
        giveUp(QStringLiteral("the pair failed: %1 %2").arg(machine.standardError(), uploader.standardError()));
    }
    return PairRun{static_cast<double>(chunksOf(size) * chunkSize) / figures.at(0).toDouble(), figures.at(1).toDouble(),
        machineUsage.cpuSeconds + uploaderUsage.cpuSeconds, uploaderUsage.peakResidentMiB};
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

CliRun runCli(const BenchOptions& options, const QString& scratch, const QString& file, qint64 size, int machines,
    const QStringList& simOptions)
{
    std::vector<std::unique_ptr<ChildProcess>> simulators;
    QStringList arguments{QStringLiteral("upload"), file, QStringLiteral("--quiet")};
    for (int index = 0; index < machines; ++index) {
        const QString folder = QDir(scratch).filePath(QStringLiteral("machine-%1").arg(index));
        QDir().mkpath(folder);
        simulators.push_back(std::make_unique<ChildProcess>(options.sim,
            QStringList{"--port", "0", "--once", "--folder", folder} + simOptions, folder + QStringLiteral("/sim"),
            options.machineCpus()));
        const quint16 port = listeningPort(simulators.back()->firstLine());
        if (port == 0) {
            giveUp(QStringLiteral("quorvel-sim did not start: %1").arg(simulators.back()->standardError()));
        }
        arguments << QStringLiteral("--to") << QStringLiteral("127.0.0.1:%1").arg(port);
    }
    ChildProcess cli(options.cli, arguments, QDir(scratch).filePath(QStringLiteral("cli")), options.uploaderCpus());
    const ProcessUsage cliUsage = cli.wait();
    if (cliUsage.exitStatus != 0) {
        giveUp(QStringLiteral("quorvel-cli failed: %1").arg(cli.standardError()));
    }
    CliRun run{cliUsage.wallSeconds, 0, 0, cliUsage.cpuSeconds, 0, cliUsage.peakResidentMiB};
    double longestChunkPhase = 0;
    for (const std::unique_ptr<ChildProcess>& simulator : simulators) {
        const ProcessUsage usage = simulator->wait();
        const double phase = chunkPhaseSeconds(simulator->standardError());
        if (usage.exitStatus != 0 || phase <= 0) {
            giveUp(QStringLiteral("quorvel-sim did not store the file: %1").arg(simulator->standardError()));
        }
        run.simulatorCpuSeconds += usage.cpuSeconds;
        longestChunkPhase = std::max(longestChunkPhase, phase);
    }
    const double bytes = static_cast<double>(size) * machines;
    run.bytesPerSecond = bytes / run.wallSeconds;
    run.chunkBytesPerSecond = bytes / longestChunkPhase;
    return run;
}

// The uploader in this process against a machine that checks nothing: its rate over the transfer.
// `pinned`: the machine's thread on the machine's side, the uploader's threads on the other.
double uploadToMinimalMachine(const QString& path, int readAhead, bool pinned)
{
    const std::optional<CpuSides> sides = pinned ? std::optional(CpuSides::ofThisProcess()) : std::nullopt;
    const MinimalMachine machine(sides ? std::optional(sides->machine) : std::nullopt);
    std::optional<PinnedThread> uploaderSide;
    if (sides) {
        uploaderSide.emplace(sides->uploader);
    }
    JobFilePool::Settings settings = JobFilePool::defaultSettings();
    if (readAhead >= 0) {
        settings.readAheadChunks = readAhead;
    }
    const auto files = std::make_shared<JobFilePool>(settings);
    NetworkThread network;
    const CncFileUploader uploader(files, std::make_shared<CapturingLogger>());
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    double rate = 0;
    asio::co_spawn(asio::make_strand(network.context()),
        uploader.upload(JobFile::fromLocation(QUrl::fromLocalFile(path)),
            Machine{"minimal", std::nullopt, "127.0.0.1", machine.port(), ConnectionStatus::discovered},
            [&](const TransferProgress& progress) {
                if (progress.phase == TransferProgress::Phase::uploading && progress.bytesSent == progress.totalBytes) {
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
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return done; });
    }
    if (failure) {
        giveUp(QStringLiteral("upload to the minimal machine failed: %1").arg(describeError(failure)));
    }
    return rate;
}

// One row of the table: a figure per repetition, and its ratio to the reference of that repetition.
struct Figure {
    explicit Figure(QString name, QString ratioTo = {}) : name(std::move(name)), ratioTo(std::move(ratioTo)) { }

    QString name;
    QString ratioTo;
    std::vector<double> values;
    std::vector<double> ratios;

    void add(double value, double reference = 0)
    {
        values.push_back(value);
        if (reference > 0) {
            ratios.push_back(value / reference);
        }
    }
};

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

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
            const Spread ratio = spreadOf(figure.ratios);
            std::printf("   %.3f / %.3f / %.3f of %s", ratio.min, ratio.median, ratio.max, qPrintable(figure.ratioTo));
        }
        std::printf("\n");
    }
}

qint64 sizeOption(const QStringList& arguments, const QString& name, qint64 fallback, qint64 unit)
{
    const qsizetype index = arguments.indexOf(name);
    if (index < 0) {
        return fallback;
    }
    bool ok = false;
    const qint64 value = arguments.value(index + 1).toLongLong(&ok);
    if (!ok || value <= 0) {
        giveUp(QStringLiteral("%1 needs a number above 0").arg(name));
    }
    return value * unit;
}

// In a process of its own: the file it holds would otherwise be counted in the peak resident size
// of every process started after it.
double minimalMachineRate(const BenchOptions& options, const QString& self, const QString& scratch, const QString& file)
{
    ChildProcess child(self,
        {QStringLiteral("--minimal-machine"), file, QString::number(options.readAhead),
            options.sides ? QStringLiteral("pinned") : QStringLiteral("free")},
        QDir(scratch).filePath("minimal"));
    const ProcessUsage usage = child.wait();
    bool ok = false;
    const double rate = child.standardOutput().trimmed().toDouble(&ok);
    if (usage.exitStatus != 0 || !ok) {
        giveUp(QStringLiteral("the upload to the minimal machine failed: %1").arg(child.standardError()));
    }
    return rate;
}

// In a process of its own: `count` minimal machines, their ports on the first line; ends once
// each has served its upload.
int minimalMachines(int count)
{
    std::vector<std::unique_ptr<MinimalMachine>> machines;
    QStringList ports;
    for (int index = 0; index < count; ++index) {
        machines.push_back(std::make_unique<MinimalMachine>());
        ports << QString::number(machines.back()->port());
    }
    std::printf("%s\n", qPrintable(ports.join(QLatin1Char(' '))));
    std::fflush(stdout);
    for (const std::unique_ptr<MinimalMachine>& machine : machines) {
        machine->waitUntilServed();
    }
    return 0;
}

// quorvel-cli uploading a file to that many minimal machines at once; the CLI's own figures.
ProcessUsage runCliToMinimalMachines(
    const BenchOptions& options, const QString& self, const QString& scratch, const QString& file)
{
    ChildProcess machines(self, {QStringLiteral("--minimal-machines"), QString::number(options.machines)},
        QDir(scratch).filePath(QStringLiteral("minimal-machines")));
    QStringList arguments{QStringLiteral("upload"), file, QStringLiteral("--quiet")};
    for (const QByteArray& port : machines.firstLine().trimmed().split(' ')) {
        arguments << QStringLiteral("--to") << QStringLiteral("127.0.0.1:%1").arg(QString::fromLatin1(port));
    }
    ChildProcess cli(options.cli, arguments, QDir(scratch).filePath(QStringLiteral("cli-large")));
    const ProcessUsage usage = cli.wait();
    (void)machines.wait();
    if (usage.exitStatus != 0) {
        giveUp(QStringLiteral("quorvel-cli failed on the large file: %1").arg(cli.standardError()));
    }
    return usage;
}

int pairMachine(const QStringList& arguments)
{
    std::uint16_t port = 0;
    const int listener = listenOnLoopback(port);
    std::printf("listening on 127.0.0.1:%u\n", port);
    std::fflush(stdout);
    const PairTiming timing = requestChunks(
        listener, arguments.at(2).toLongLong(), chunkSize, std::chrono::microseconds(arguments.at(3).toLongLong()));
    std::printf("%.9f %.9f\n", timing.seconds, timing.meanDelaySeconds);
    return 0;
}

int pairUploader(const QStringList& arguments)
{
    answerRequests(connectToLoopback(arguments.at(2).toUShort()), chunkSize);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--pair-machine")) {
        return pairMachine(arguments);
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--pair-uploader")) {
        return pairUploader(arguments);
    }
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--minimal-machine")) {
        std::printf("%.1f\n",
            uploadToMinimalMachine(
                arguments.at(2), arguments.at(3).toInt(), arguments.at(4) == QLatin1String("pinned")));
        return 0;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--minimal-machines")) {
        return minimalMachines(arguments.at(2).toInt());
    }
    BenchOptions options;
    for (const auto& [name, path] : {std::pair{"--cli", &options.cli}, std::pair{"--sim", &options.sim}}) {
        if (const qsizetype index = arguments.indexOf(QLatin1String(name)); index >= 0) {
            *path = arguments.value(index + 1);
        }
    }
    options.repetitions = static_cast<int>(sizeOption(arguments, "--repetitions", options.repetitions, 1));
    options.size = sizeOption(arguments, "--size", options.size, mebibyte);
    options.machines = static_cast<int>(sizeOption(arguments, "--machines", options.machines, 1));
    options.latencySize = sizeOption(arguments, "--latency-size", options.latencySize, mebibyte);
    options.latencyMilliseconds = static_cast<int>(sizeOption(arguments, "--latency", options.latencyMilliseconds, 1));
    const bool noLargeFile
        = arguments.value(arguments.indexOf(QStringLiteral("--large-size")) + 1) == QLatin1String("0");
    options.largeSize = noLargeFile ? 0 : sizeOption(arguments, "--large-size", options.largeSize, mebibyte);
    if (const qsizetype index = arguments.indexOf(QStringLiteral("--read-ahead")); index >= 0) {
        options.readAhead = arguments.value(index + 1).toInt();
    }
    if (arguments.contains(QStringLiteral("--pin"))) {
        options.sides = CpuSides::ofThisProcess();
    }

    // Files and the simulators' folders in memory where the system offers it, so the disk is no factor.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir scratch(QDir(base).filePath(QStringLiteral("quorvel-bench-XXXXXX")));
    const QString file = makeJobFile(scratch.path(), options.size);
    const QString latencyFile = makeJobFile(scratch.path(), options.latencySize);
    const QString largeFile = options.largeSize > 0 ? makeSparseJobFile(scratch.path(), options.largeSize) : QString();
    const QString self = arguments.first();
    const auto latency = std::chrono::milliseconds(options.latencyMilliseconds);
    const QString mib = QString::number(options.size / mebibyte);
    const QString many = QString::number(options.machines);
    const QString pairName = QStringLiteral("the pair");

    Figure pair(QStringLiteral("pair, %1 MiB, MB/s").arg(mib));
    Figure whole(QStringLiteral("cli->sim, whole command, MB/s"), pairName);
    Figure chunks(QStringLiteral("cli->sim, chunk phase, MB/s"), pairName);
    Figure minimal(QStringLiteral("engine->minimal machine, chunk phase, MB/s"), pairName);
    Figure manySeconds(QStringLiteral("cli->%1 sims, whole command, s").arg(many), QStringLiteral("one machine"));
    Figure manyRate(QStringLiteral("cli->%1 sims, all bytes / whole command, MB/s").arg(many), pairName);
    Figure manyChunks(QStringLiteral("cli->%1 sims, all bytes / chunk phase, MB/s").arg(many), pairName);
    Figure slowPair(QStringLiteral("pair, %1 ms delay, MB/s").arg(options.latencyMilliseconds));
    Figure slowDelay(QStringLiteral("pair, measured delay per request, ms"));
    Figure slowChunks(QStringLiteral("cli->sim, %1 ms latency, chunk phase, MB/s").arg(options.latencyMilliseconds),
        QStringLiteral("the delayed pair"));
    Figure residentOne(QStringLiteral("quorvel-cli peak resident, 1 machine, MiB"), pairName);
    Figure residentMany(QStringLiteral("quorvel-cli peak resident, %1 machines, MiB").arg(many), pairName);
    const QString large = QString::number(options.largeSize / mebibyte);
    Figure residentLarge(
        QStringLiteral("quorvel-cli peak resident, %1 MiB to %2 minimal, MiB").arg(large, many), pairName);
    Figure largeSeconds(QStringLiteral("cli->%1 minimal machines, %2 MiB, s").arg(many, large));
    Figure cpuPair(QStringLiteral("CPU s per 100 MiB, pair (both sides)"));
    Figure cpuCli(QStringLiteral("CPU s per 100 MiB, quorvel-cli"), pairName);
    Figure cpuSim(QStringLiteral("CPU s per 100 MiB, quorvel-sim"), pairName);
    Figure cpuManyCli(QStringLiteral("CPU s per 100 MiB, quorvel-cli, %1 machines").arg(many), pairName);

    for (int repetition = 1; repetition <= options.repetitions; ++repetition) {
        std::fprintf(stderr, "repetition %d of %d\n", repetition, options.repetitions);
        const PairRun raw = runPair(options, self, scratch.path(), options.size, {});
        pair.add(raw.bytesPerSecond / 1e6);
        const double pairCpu = perHundredMiB(raw.cpuSeconds, options.size);
        cpuPair.add(pairCpu);

        const CliRun one = runCli(options, scratch.path(), file, options.size, 1, {});
        whole.add(one.bytesPerSecond / 1e6, raw.bytesPerSecond / 1e6);
        chunks.add(one.chunkBytesPerSecond / 1e6, raw.bytesPerSecond / 1e6);
        residentOne.add(one.peakResidentMiB, raw.peakResidentMiB);
        cpuCli.add(perHundredMiB(one.cliCpuSeconds, options.size), pairCpu);
        cpuSim.add(perHundredMiB(one.simulatorCpuSeconds, options.size), pairCpu);

        minimal.add(minimalMachineRate(options, self, scratch.path(), file) / 1e6, raw.bytesPerSecond / 1e6);

        const CliRun several = runCli(options, scratch.path(), file, options.size, options.machines, {});
        manySeconds.add(several.wallSeconds, one.wallSeconds);
        manyRate.add(several.bytesPerSecond / 1e6, raw.bytesPerSecond / 1e6);
        manyChunks.add(several.chunkBytesPerSecond / 1e6, raw.bytesPerSecond / 1e6);
        residentMany.add(several.peakResidentMiB, raw.peakResidentMiB);
        cpuManyCli.add(perHundredMiB(several.cliCpuSeconds, options.size * options.machines), pairCpu);

        const PairRun delayed = runPair(options, self, scratch.path(), options.latencySize, latency);
        slowPair.add(delayed.bytesPerSecond / 1e6);
        slowDelay.add(delayed.meanDelaySeconds * 1e3);
        const CliRun slow = runCli(options, scratch.path(), latencyFile, options.latencySize, 1,
            {QStringLiteral("--latency"), QString::number(options.latencyMilliseconds)});
        slowChunks.add(slow.chunkBytesPerSecond / 1e6, delayed.bytesPerSecond / 1e6);

        if (!largeFile.isEmpty()) {
            const ProcessUsage usage = runCliToMinimalMachines(options, self, scratch.path(), largeFile);
            residentLarge.add(usage.peakResidentMiB, raw.peakResidentMiB);
            largeSeconds.add(usage.wallSeconds);
        }
    }
    std::printf("%s MiB job file, %d-byte chunks over loopback; %s MiB with %d ms latency%s\n", qPrintable(mib),
        chunkSize, qPrintable(QString::number(options.latencySize / mebibyte)), options.latencyMilliseconds,
        options.sides ? "; each side on its own half of the CPUs" : "");
    print({pair, whole, chunks, minimal, manySeconds, manyRate, manyChunks, slowPair, slowDelay, slowChunks,
              residentOne, residentMany, residentLarge, largeSeconds, cpuPair, cpuCli, cpuSim, cpuManyCli},
        options.repetitions);
    return 0;
}
