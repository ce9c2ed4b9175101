/*
 * Checks the text of a progress line and when a board writes one. ProgressBoard::line() is tested
 * as a plain function of its arguments; the board tests write into a temporary file, run the
 * io_context until no work is left and only then read the file back. Plain lines are counted by
 * phase and tenth, bar drawings by their escape sequence and the time that passed.
 */
#include "cli/ProgressBoard.h"
#include "support/QtPrinters.h"

#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Phase = TransferProgress::Phase;
using Style = ProgressBoard::Style;

// In the first case 250000 of 1000000 bytes is 25%, which fills 5 of the 20 cells, and the other
// 750000 bytes at 50000 a second take 15 s. In the hours case 3999000000 bytes at 1000 a second
// take 3999000 s, or 1110:50:00. Without a rate the time left stays open, and a completed line has
// neither rate nor time left.
TEST(ProgressLine, ShowsShareBytesRateElapsedAndTimeLeft)
{
    struct Case {
        const char* label;
        TransferProgress progress;
        std::chrono::steady_clock::duration elapsed;
        Style style;
        const char* line;
    };
    for (const Case& c : {
             Case{"bar", {Phase::uploading, 250000, 1000000, 50000}, 75s, Style::bar,
                 "M  uploading  [#####...............]  25%  250.0 kB of 1.0 MB  50.0 kB/s  1:15  ETA 0:15"},
             Case{"lines", {Phase::uploading, 250000, 1000000, 50000}, 75s, Style::lines,
                 "M  uploading  25%  250.0 kB of 1.0 MB  50.0 kB/s  elapsed 1:15  ETA 0:15"},
             Case{"no rate yet", {Phase::uploading, 0, 1000000, 0}, 0s, Style::lines,
                 "M  uploading  0%  0 bytes of 1.0 MB  elapsed 0:00  ETA -:--"},
             Case{"hours", {Phase::uploading, 1000000, 4000000000, 1000}, 3723s, Style::lines,
                 "M  uploading  0%  1.0 MB of 4.0 GB  1.0 kB/s  elapsed 1:02:03  ETA 1110:50:00"},
             Case{"done", {Phase::completed, 1000000, 1000000, 0}, 12s, Style::bar,
                 "M  completed  [####################]  100%  1.0 MB of 1.0 MB  0:12"},
         }) {
        EXPECT_EQ(ProgressBoard::line(QStringLiteral("M"), c.progress, c.elapsed, c.style), QString::fromUtf8(c.line))
            << c.label;
    }
}

// What the board wrote to its stream.
class BoardOutput {
public:
    BoardOutput() : file_(std::tmpfile(), &std::fclose) { }
    [[nodiscard]] std::FILE* stream() const { return file_.get(); }
    // Flushing and rewinding come first because the stream was last written to, and C allows
    // reading after writing only then. Each call reads from the start, so a test may ask
    // repeatedly.
    [[nodiscard]] QByteArray text() const
    {
        std::fflush(file_.get());
        std::rewind(file_.get());
        QByteArray bytes;
        char buffer[4096];
        for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, file_.get())) > 0;) {
            bytes.append(buffer, static_cast<qsizetype>(read));
        }
        return bytes;
    }

private:
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
};

// The loop sends 41 values, 2.5% apart, but only those that reach a new tenth give a line: 0%, 10%
// and so on to 100%, which makes 11. With preparing at index 0, the 100% line is at index 11.
TEST(ProgressBoardTest, PlainLinesComeAtEachPhaseAndTenthWithoutEscapes)
{
    asio::io_context context;
    const BoardOutput output;
    ProgressBoard board(context.get_executor(), {QStringLiteral("M")}, Style::lines, output.stream());
    board.update(0, {Phase::preparing, 0, 1000, 0});
    for (qint64 sent = 0; sent <= 1000; sent += 25) {
        board.update(0, {Phase::uploading, sent, 1000, 100});
    }
    board.update(0, {Phase::completed, 1000, 1000, 0});
    context.run();

    const QList<QByteArray> lines = output.text().split('\n');
    // preparing, 0 %, 10 %, ... 100 %, completed, and the empty rest after the last line feed.
    EXPECT_EQ(lines.size(), 1 + 11 + 1 + 1) << output.text().toStdString();
    EXPECT_FALSE(output.text().contains('\x1b'));
    EXPECT_TRUE(lines.at(11).startsWith("M  uploading  100%")) << lines.at(11).toStdString();
}

TEST(ProgressBoardTest, EachMachineHasALineAndTheirFiguresStartInOneColumn)
{
    asio::io_context context;
    const BoardOutput output;
    // Both names are known from the start, so even the first line written, that of the short name,
    // is padded to the 27 characters of the long one. Lines come in the order of the updates, not
    // of the machines.
    ProgressBoard board(context.get_executor(), {QStringLiteral("mill.local (127.0.0.2:2222)"), QStringLiteral("M")},
        Style::lines, output.stream());
    board.update(1, {Phase::uploading, 0, 1000, 0});
    board.update(0, {Phase::uploading, 0, 1000, 0});
    context.run();

    EXPECT_EQ(output.text(),
        QByteArray("M                            uploading  0%  0 bytes of 1.0 kB  elapsed 0:00  ETA -:--\n"
                   "mill.local (127.0.0.2:2222)  uploading  0%  0 bytes of 1.0 kB  elapsed 0:00  ETA -:--\n"));
}

TEST(ProgressBoardTest, TheBarIsRedrawnAtMostTenTimesASecondAndEndsOnTheLatestValue)
{
    asio::io_context context;
    const BoardOutput output;
    ProgressBoard board(context.get_executor(), {QStringLiteral("M")}, Style::bar, output.stream());
    const auto started = std::chrono::steady_clock::now();
    for (qint64 sent = 0; sent <= 1000; ++sent) {
        board.update(0, {Phase::uploading, sent, 1000, 100});
    }
    // The last value waits for its turn on the executor.
    context.run();
    const auto took = std::chrono::steady_clock::now() - started;

    const QByteArray text = output.text();
    // A drawing starts with a carriage return and the escape that erases the line, so counting
    // that pair counts the drawings.
    const qsizetype drawings = text.count("\r\x1b[K");
    EXPECT_GE(drawings, 2);
    // Allows the first and the last drawing plus one for each full 100 ms measured, so a slow
    // computer does not fail the test: 250 ms would allow 4.
    EXPECT_LE(drawings, 2 + took / 100ms) << text.toStdString();
    EXPECT_TRUE(text.endsWith("100%  1.0 kB of 1.0 kB  100 bytes/s  0:00  ETA 0:00\n")) << text.toStdString();
}

} // namespace
} // namespace quorvel
