#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sched.h>
#include <sys/types.h>

namespace quorvel::bench {

// What the kernel counted for a finished process.
struct ProcessUsage {
    double wallSeconds = 0;     // from the start to the end
    double cpuSeconds = 0;      // user and system
    double peakResidentMiB = 0; // the largest resident size it reached
    int exitStatus = -1;        // -1 when a signal ended it
};

// A program run with its output in two files (so that no full pipe can stall it) and reaped with
// wait4 for its own accounting. Killed when still running at destruction.
class ChildProcess {
public:
    // Output goes to `outputPrefix`.out and .err; with `cpus`, the program and its threads run on
    // those CPUs only. Exits the benchmark when the program cannot start.
    ChildProcess(const QString& program, const QStringList& arguments, const QString& outputPrefix,
        const std::optional<cpu_set_t>& cpus = std::nullopt);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The first line on its standard output, waited for; empty when it ended without one.
    [[nodiscard]] QByteArray firstLine();
    ProcessUsage wait();
    [[nodiscard]] QByteArray standardOutput() const;
    [[nodiscard]] QByteArray standardError() const;

private:
    // True once the process has ended and its figures are in usage_; `options` as for wait4.
    bool reap(int options);

    QString outputPrefix_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point start_;
    ProcessUsage usage_;
};

// The port of a "listening on ADDRESS:PORT" line; 0 when there is none.
[[nodiscard]] quint16 listeningPort(const QByteArray& line);

} // namespace quorvel::bench
