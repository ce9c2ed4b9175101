// Reads a generated job file of ordinary G-code (three-axis G1 lines with feeds, arcs now and then,
// comments) from memory, in the inspector's pieces, with and without a sketch; prints the rate in
// MB/s and the peak resident size.
#include "Spread.h"

#include "gcode/GcodeReader.h"

#include <QByteArray>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using quorvel::GcodeReader;
using quorvel::ToolpathSketch;

namespace {

constexpr qsizetype pieceSize = 1024 * 1024;

// getrusage reports ru_maxrss in KiB on Linux, hence the division by 1024. It is a high-water mark
// that does not fall when memory is freed, so a measurement needs a reading from before the work
// to subtract.
double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The fixed seed makes repeated runs of one build read the same bytes. The loop stops after the
// first line that reaches `size`, so the result runs a little over; the 256 spare bytes hold that
// last line and the closing M5 and M30 without another allocation.
QByteArray generate(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 256);
    bytes += "( Bench CAM 4.2 )\n( post: Mill 1 )\n%\nG21 G90 G17\nT1 M6\nS18000 M3\nG0 X0 Y0 Z5\n";
    std::mt19937 random(22);
    std::uniform_int_distribution<int> coordinate(0, 300'000);
    char line[96];
    double x = 0;
    double y = 0;
    for (long block = 0; bytes.size() < size; ++block) {
        const double nextX = coordinate(random) / 1000.0;
        const double nextY = coordinate(random) / 1000.0;
        int length = 0;
        // This test comes first, so a block that is a multiple of both 500 and 40, such as 0 or
        // 1000, becomes a comment and leaves the position as it was.
        if (block % 500 == 0) {
            length = std::snprintf(line, sizeof line, "(pass %ld)\n", block / 500);
        } else if (block % 40 == 0) {
            // Half a circle around the midpoint of the way there.
            length = std::snprintf(
                line, sizeof line, "G2 X%.3f Y%.3f I%.3f J%.3f\n", nextX, nextY, (nextX - x) / 2, (nextY - y) / 2);
            x = nextX;
            y = nextY;
        } else {
            length = std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f Z%.3f F%d\n", nextX, nextY,
                -coordinate(random) / 100'000.0, 600 + static_cast<int>(block % 7) * 100);
            x = nextX;
            y = nextY;
        }
        bytes.append(line, length);
    }
    bytes += "M5\nM30\n";
    return bytes;
}

// The time covers building the sketch and reader, the feeding and finish(). A summary without
// motion blocks ends the program, since its rate would describe no real reading.
double readOnce(const QByteArray& bytes, bool withSketch)
{
    const auto start = std::chrono::steady_clock::now();
    ToolpathSketch sketch;
    GcodeReader reader(withSketch ? &sketch : nullptr);
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        reader.feed(QByteArrayView(bytes).sliced(at, std::min(pieceSize, bytes.size() - at)));
    }
    const auto summary = reader.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!summary || summary->motionBlockCount == 0) {
        std::fprintf(stderr, "the generated file did not read as G-code\n");
        std::exit(1);
    }
    return static_cast<double>(bytes.size()) / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    int repetitions = 5;
    qsizetype megabytes = 100;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (std::strcmp(argv[index], "--repetitions") == 0) {
            repetitions = std::max(1, std::atoi(argv[index + 1]));
        } else if (std::strcmp(argv[index], "--size") == 0) {
            megabytes = std::max(1, std::atoi(argv[index + 1]));
        }
    }
    const QByteArray bytes = generate(megabytes * 1'000'000);
    // Taken once the file is in memory, so the difference at the end leaves its bytes out.
    const double residentBefore = peakResidentMiB();

    std::vector<double> withSketch;
    std::vector<double> withoutSketch;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        withoutSketch.push_back(readOnce(bytes, false));
        withSketch.push_back(readOnce(bytes, true));
    }
    std::printf("%lld MB of generated G-code, read in pieces of 1 MiB\n", static_cast<long long>(megabytes));
    quorvel::bench::printSpreadHeader(repetitions);
    quorvel::bench::printSpread("reader, MB/s", withoutSketch);
    quorvel::bench::printSpread("reader with sketch, MB/s", withSketch);
    const double residentAfter = peakResidentMiB();
    quorvel::bench::printSpread("peak resident, MiB", {residentAfter});
    quorvel::bench::printSpread("peak resident beyond the file's bytes, MiB", {residentAfter - residentBefore});
    return 0;
}
