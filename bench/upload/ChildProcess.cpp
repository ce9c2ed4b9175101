/*
 * Starts a program with its output in two files and collects what the kernel counted for it.
 * firstLine(), wait() and the destructor all end in reap(), which stores the figures once and sets
 * pid_ to -1, so that later calls return the stored figures and touch no process. The output is
 * read back from the files at each call, also while the program still runs.
 */
#include "ChildProcess.h"

#include "CpuSides.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::bench {

namespace {

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const QString& outputPrefix,
    const std::optional<cpu_set_t>& cpus)
    : outputPrefix_(outputPrefix)
{
    // `texts` owns the bytes that `argv` points into, so it is filled completely before the
    // pointers are taken and has to live until the spawn.
    std::vector<QByteArray> texts{program.toLocal8Bit()};
    for (const QString& argument : arguments) {
        texts.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const QByteArray out = (outputPrefix + QStringLiteral(".out")).toLocal8Bit();
    const QByteArray err = (outputPrefix + QStringLiteral(".err")).toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child inherits the CPUs of the thread that starts it.
    std::optional<PinnedThread> pinned;
    if (cpus) {
        pinned.emplace(*cpus);
    }
    // Taken before the spawn, so the wall time includes creating the process.
    start_ = std::chrono::steady_clock::now();
    const int failed = posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), environ);
    // Undone right after the spawn: the child has its CPUs by now, and the calling thread gets its
    // own back.
    pinned.reset();
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv.front());
        std::exit(1);
    }
}

// After the kill, wait() collects the process, which would otherwise stay behind as a zombie.
ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

// With WNOHANG, wait4 returns 0 for a running child, which gives false here. The check of pid_
// also keeps -1 from reaching wait4, where it means any child.
bool ChildProcess::reap(int options)
{
    if (pid_ <= 0) {
        return true;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, options, &usage) != pid_) {
        return false;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start_;
    // Linux gives ru_maxrss in KiB, so 51200 becomes 50 MiB.
    usage_ = ProcessUsage{wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
        static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    pid_ = -1;
    return true;
}

QByteArray ChildProcess::firstLine()
{
    for (;;) {
        const QByteArray output = standardOutput();
        if (const qsizetype end = output.indexOf('\n'); end >= 0) {
            return output.first(end);
        }
        if (reap(WNOHANG)) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ProcessUsage ChildProcess::wait()
{
    reap(0);
    return usage_;
}

QByteArray ChildProcess::standardOutput() const
{
    return contents(outputPrefix_ + QStringLiteral(".out"));
}

QByteArray ChildProcess::standardError() const
{
    return contents(outputPrefix_ + QStringLiteral(".err"));
}

quint16 listeningPort(const QByteArray& line)
{
    if (!line.startsWith("listening on ")) {
        return 0;
    }
    return line.trimmed().split(':').last().toUShort();
}

} // namespace quorvel::bench
