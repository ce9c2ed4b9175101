#pragma once

#include "cli/CliArguments.h"
#include "values/TransferProgress.h"

#include <QString>
#include <QStringList>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {

// The progress of each machine's transfer on stderr: as a bar per machine redrawn in place, at
// most 10 times a second, or as plain lines (one when the phase changes or another tenth of the
// file went), which hold no escape sequence at all. Safe to update from any thread; the last
// change before a pause is drawn on `executor` once the spacing allows.
class ProgressBoard {
public:
    enum class Style { bar, lines, none };

    ProgressBoard(asio::any_io_executor executor, const QStringList& labels, Style style, std::FILE* stream = stderr);

    // What `requested` comes to on `stream`: a bar only on a terminal whose TERM is set and not
    // "dumb", unless asked for.
    [[nodiscard]] static Style styleFor(ProgressStyle requested, std::FILE* stream = stderr);

    void update(qsizetype index, const TransferProgress& progress);
    // Lines are about to be written below the board: draws the latest values and leaves them
    // there; the next update draws the board anew below those lines.
    void finish();

    // "mill.local (192.0.2.10:2222)  uploading  [#######.............]  35%  12.3 MB of 35 MB
    // 4.5 MB/s  0:03  ETA 0:05" in one line; the lines style without the bar and with "elapsed"
    // before the time. A bar line fits `columns` when given, its bar and then its label shortened.
    [[nodiscard]] static QString line(const QString& label, const TransferProgress& progress,
        std::chrono::steady_clock::duration elapsed, Style style, int columns = 0);

private:
    struct Row {
        QString label;
        std::optional<TransferProgress> progress;
        std::chrono::steady_clock::time_point started;
    };

    void writeLine(const Row& row);
    void drawWhenDue();
    void draw();

    std::mutex mutex_;
    Style style_;
    std::FILE* stream_;
    std::vector<Row> rows_;
    asio::steady_timer redraw_;
    bool redrawQueued_ = false;
    // How many boards were finished.
    std::uint64_t boards_ = 0;
    bool changed_ = false;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawing_;
};

} // namespace quorvel
