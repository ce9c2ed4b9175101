// Upload throughput, latency tolerance, memory and CPU cost of CncFileUploader against
// quorvel-sim over loopback, next to a plain request-response baseline on the same loopback.
//
//   quorvel_upload_bench [--size MiB] [--latency-size MiB] [--memory-size MiB]
#include "LoopbackBaseline.h"
#include "MinimalMachine.h"

#include "base/Logger.h"
#include "base/QuorvelError.h"
#include "core/JobFile.h"
#include "link/NetworkThread.h"
#include "support/SimulatorProcess.h"
#include "transfer/CncFileUploader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

constexpr qint64 mebibyte = qint64(1024) * 1024;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident now; the peak above is inherited across exec and says little at the start.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / mebibyte : 0;
}

// A job file of `size` bytes, written in small pieces so that this process never holds it.
QString makeJobFile(const QString& folder, qint64 size)
{
    QString path = QDir(folder).filePath(QStringLiteral("bench-%1.nc").arg(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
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

using quorvel::testing::SimulatorProcess;

Machine onLoopback(const QString& name, quint16 port)
{
    return Machine{name, std::nullopt, "127.0.0.1", port, ConnectionStatus::discovered};
}

// quorvel-sim without its packet log, which would cost it time for every packet.
constexpr SimulatorProcess::PacketLog unlogged = SimulatorProcess::PacketLog::off;

struct UploadRun {
    double transferRate = 0; // the uploader's own rate over the transfer phase, bytes per second
    double wallSeconds = 0;  // from upload() to the end, with connecting and the command pause
    double cpuSeconds = 0;   // of this process (the uploader) over the run
};

UploadRun upload(const QString& path, const Machine& machine)
{
    NetworkThread network;
    auto uploader = std::make_shared<CncFileUploader>(network.context(), std::make_shared<CapturingLogger>());
    const JobFile file = JobFile::fromLocation(QUrl::fromLocalFile(path));

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    double rate = 0;
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    TaskHandlePtr task = uploader->upload(
        file, machine,
        [&](const TransferProgress& progress) {
            if (progress.phase == TransferProgress::Phase::uploading && progress.bytesSent == progress.totalBytes) {
                const std::scoped_lock lock(mutex);
                rate = progress.bytesPerSecond;
            }
        },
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
    const std::chrono::duration<double> wall = Clock::now() - start;
    task.reset();
    if (failure) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(describeError(failure)));
        std::exit(1);
    }
    return UploadRun{rate, wall.count(), cpuSeconds() - cpuBefore};
}

qint64 sizeOption(const QStringList& arguments, const QString& name, qint64 fallbackMiB)
{
    const qsizetype index = arguments.indexOf(name);
    return (index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1).toLongLong() : fallbackMiB) * mebibyte;
}

// Run in a fresh process so that the peak resident size is the upload's alone.
int measureMemory(const QString& path, quint16 port)
{
    const double before = residentMiB();
    const UploadRun run = upload(path, onLoopback("quorvel-sim", port));
    std::printf("%.1f %.1f %.3f\n", before, peakResidentMiB(), run.cpuSeconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--measure-memory")) {
        return measureMemory(arguments.at(2), arguments.at(3).toUShort());
    }
    const qint64 size = sizeOption(arguments, "--size", 64);
    const qint64 latencySize = sizeOption(arguments, "--latency-size", 16);
    const qint64 memorySize = sizeOption(arguments, "--memory-size", 256);

    // Files and the simulator's folder in memory where the system offers it, so the disk is no factor.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir scratch(QDir(base).filePath(QStringLiteral("quorvel-bench-XXXXXX")));

    constexpr int chunk = static_cast<int>(CncFileUploader::chunkSize);
    constexpr int repeats = 3;

    // 1. Throughput against the baseline, best of three each.
    const QString file = makeJobFile(scratch.path(), size);
    double baseline = 0;
    UploadRun best;
    {
        const SimulatorProcess simulator({}, unlogged, scratch.path());
        for (int round = 0; round < repeats; ++round) {
            baseline = std::max(baseline, bench::loopbackBaselineRate(size, chunk));
            const UploadRun run = upload(file, onLoopback("quorvel-sim", simulator.port()));
            if (run.transferRate > best.transferRate) {
                best = run;
            }
        }
    }
    // The same against a machine that costs next to nothing, to tell the uploader's share.
    UploadRun minimal;
    for (int round = 0; round < repeats; ++round) {
        const bench::MinimalMachine machine;
        const UploadRun run = upload(file, onLoopback("minimal", machine.port()));
        minimal = run.transferRate > minimal.transferRate ? run : minimal;
    }
    std::printf("upload of %lld MiB over loopback\n", size / mebibyte);
    std::printf("  baseline (4-byte requests, %d-byte answers): %8.1f MB/s\n", chunk, baseline / 1e6);
    std::printf("  uploader, transfer phase:                  %8.1f MB/s  = %.1f %% of the baseline\n",
        best.transferRate / 1e6, 100 * best.transferRate / baseline);
    std::printf("  uploader against a minimal machine:       %8.1f MB/s  = %.1f %% of the baseline\n",
        minimal.transferRate / 1e6, 100 * minimal.transferRate / baseline);
    std::printf("  uploader, whole command (connect, query, 0.2 s pause): %.3f s\n", best.wallSeconds);
    std::printf(
        "  CPU of the uploader: %.3f s per 100 MiB\n", best.cpuSeconds * 100.0 * mebibyte / static_cast<double>(size));

    // 2. Latency: 2 ms before every packet of the machine.
    const QString latencyFile = makeJobFile(scratch.path(), latencySize);
    {
        const SimulatorProcess simulator({"--latency", "2"}, unlogged, scratch.path());
        const UploadRun run = upload(latencyFile, onLoopback("quorvel-sim", simulator.port()));
        const double ideal = chunk / 0.002;
        std::printf("upload of %lld MiB with 2 ms latency per machine packet\n", latencySize / mebibyte);
        std::printf("  uploader %.3f MB/s, chunk size / round trip %.3f MB/s = %.1f %%\n", run.transferRate / 1e6,
            ideal / 1e6, 100 * run.transferRate / ideal);
    }
    QFile::remove(latencyFile);

    // 3. Peak resident size of a process that uploads a large file.
    QFile::remove(file);
    const QString largeFile = makeJobFile(scratch.path(), memorySize);
    {
        const SimulatorProcess simulator({}, unlogged, scratch.path());
        QProcess child;
        child.start(arguments.first(), {"--measure-memory", largeFile, QString::number(simulator.port())});
        child.waitForFinished(-1);
        const QStringList figures = QString::fromUtf8(child.readAllStandardOutput()).split(' ');
        if (figures.size() == 3) {
            std::printf("upload of %lld MiB in a fresh process\n", memorySize / mebibyte);
            std::printf("  peak resident size %.1f MiB (%.1f MiB before the upload), file %lld MiB\n",
                figures.at(1).toDouble(), figures.at(0).toDouble(), memorySize / mebibyte);
            std::printf("  CPU of the uploader: %.3f s per 100 MiB\n",
                figures.at(2).toDouble() * 100.0 * mebibyte / static_cast<double>(memorySize));
        } else {
            std::printf("memory measurement failed: %s\n", child.readAllStandardError().constData());
        }
    }
    return 0;
}
