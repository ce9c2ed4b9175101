/*
 * Keeps the latest progress of each machine and turns it into text on a stream. An update stores
 * its value in the machine's row; the lines style then writes it at once if the phase or the tenth
 * changed, while the bar style redraws the whole board, now or through one timer. Finishing draws
 * what is pending on a visible board and lets go of the lines on screen, so that the next drawing
 * starts below them. One mutex guards the rows, the flags and the timer, since updates and the
 * timer's handler may come from different threads.
 */
#include "cli/ProgressBoard.h"

#include <QLocale>
#include <QtGlobal>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Often enough to look alive, rarely enough not to cost the transfer or a slow terminal anything.
constexpr std::chrono::milliseconds redrawSpacing{100};
constexpr int fullBarWidth = 20;
constexpr int leastBarWidth = 5;

// The C locale keeps the decimal point whatever the user's settings, and SI units count in
// thousands: 12300000 becomes "12.3 MB".
QString bytesText(double bytes)
{
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

// "0:07", "12:34", "1:02:03".
QString durationText(std::chrono::steady_clock::duration duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const auto twoDigits = [](long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // 754 seconds give "12:34"; from 3600 on the hours lead and the minutes wrap at 60, so 3723
    // gives "1:02:03".
    if (seconds < 3600) {
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(twoDigits(seconds % 60));
    }
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(twoDigits((seconds / 60) % 60), twoDigits(seconds % 60));
}

// Rounded down, so that 0.999 shows as 99 and 100 appears only once the fraction reaches 1.
int percentOf(const TransferProgress& progress)
{
    return static_cast<int>(std::floor(progress.fraction() * 100));
}

// Whether the row's clock starts again: on its first value, on whatever follows a completed or
// cancelled transfer, and on a return to preparing from another phase.
bool startsAnew(const std::optional<TransferProgress>& before, const TransferProgress& now)
{
    using Phase = TransferProgress::Phase;
    if (!before || before->phase == Phase::completed || before->phase == Phase::cancelled) {
        return true;
    }
    return now.phase == Phase::preparing && before->phase != Phase::preparing;
}

// The columns of the terminal, or nothing when they cannot be had.
std::optional<int> columnsOf(std::FILE* stream)
{
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return size.ws_col;
}

} // namespace

ProgressBoard::ProgressBoard(asio::any_io_executor executor, const QStringList& labels, Style style, std::FILE* stream)
    : style_(style), stream_(stream), redraw_(executor)
{
    // One column for the figures of every machine.
    qsizetype widest = 0;
    for (const QString& label : labels) {
        widest = std::max(widest, label.size());
    }
    for (const QString& label : labels) {
        rows_.push_back(Row{label.leftJustified(widest), std::nullopt, {}});
    }
}

ProgressBoard::Style ProgressBoard::styleFor(ProgressStyle requested, std::FILE* stream)
{
    switch (requested) {
    case ProgressStyle::bar:
        return Style::bar;
    case ProgressStyle::lines:
        return Style::lines;
    case ProgressStyle::none:
        return Style::none;
    case ProgressStyle::automatic:
        break;
    }
    const QByteArray terminal = qgetenv("TERM");
    const bool capable = ::isatty(::fileno(stream)) != 0 && !terminal.isEmpty() && terminal != "dumb";
    return capable ? Style::bar : Style::lines;
}

QString ProgressBoard::line(const QString& label, const TransferProgress& progress,
    std::chrono::steady_clock::duration elapsed, Style style, int columns)
{
    const int percent = percentOf(progress);
    QString figures = QString::number(percent) + QStringLiteral("%  ")
        + bytesText(static_cast<double>(progress.bytesSent)) + QStringLiteral(" of ")
        + bytesText(static_cast<double>(progress.totalBytes));
    if (progress.bytesPerSecond > 0) {
        figures += QStringLiteral("  ") + bytesText(progress.bytesPerSecond) + QStringLiteral("/s");
    }
    figures += (style == Style::bar ? QStringLiteral("  ") : QStringLiteral("  elapsed ")) + durationText(elapsed);
    if (progress.phase == TransferProgress::Phase::uploading) {
        // 22.7 MB left at 4.5 MB/s make 5.04 seconds, shown as "0:05"; without a speed there is
        // nothing to divide by.
        const double left = static_cast<double>(progress.totalBytes - progress.bytesSent);
        figures += QStringLiteral("  ETA ")
            + (progress.bytesPerSecond > 0
                    ? durationText(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(left / progress.bytesPerSecond)))
                    : QStringLiteral("-:--"));
    }
    const QString phase = phaseText(progress.phase);
    if (style != Style::bar) {
        return label + QStringLiteral("  ") + phase + QStringLiteral("  ") + figures;
    }
    // On a narrow terminal the bar shrinks first, then the label: the figures matter most.
    QString shownLabel = label;
    int width = fullBarWidth;
    if (columns > 0) {
        // Three gaps of two spaces and the two brackets around the bar.
        const auto fixed = static_cast<int>(phase.size() + figures.size()) + 2 + 2 + 2 + 2;
        // The last column stays free. With 80 columns and 62 fixed, 17 are left: a label of 10
        // gets a bar of 7, while one of 30 gets the least bar of 5 and is cut to 12.
        const int room = std::max(0, columns - 1 - fixed);
        width = std::clamp(room - static_cast<int>(label.size()), leastBarWidth, fullBarWidth);
        shownLabel.truncate(std::max(0, room - width));
    }
    // 35 percent of a bar 20 wide fills 35 * 20 / 100 = 7 places.
    const int filled = percent * width / 100;
    return shownLabel + QStringLiteral("  ") + phase + QStringLiteral("  [") + QString(filled, QLatin1Char('#'))
        + QString(width - filled, QLatin1Char('.')) + QStringLiteral("]  ") + figures;
}

void ProgressBoard::update(qsizetype index, const TransferProgress& progress)
{
    if (style_ == Style::none) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    Row& row = rows_.at(static_cast<std::size_t>(index));
    // Copied before the row is overwritten, as the checks below compare old with new.
    const std::optional<TransferProgress> before = row.progress;
    if (startsAnew(before, progress)) {
        row.started = std::chrono::steady_clock::now();
    }
    row.progress = progress;
    if (style_ == Style::lines) {
        // Going from 39 to 40 percent writes a line, from 40 to 49 none; a jump over several
        // tenths writes just one.
        if (!before || before->phase != progress.phase || percentOf(*before) / 10 != percentOf(progress) / 10) {
            writeLine(row);
        }
        return;
    }
    // Stays set until draw() clears it, so an equal value arriving later does not drop a change
    // still waiting.
    changed_ = changed_ || before != progress;
    drawWhenDue();
}

void ProgressBoard::finish()
{
    if (style_ != Style::bar) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    if (drawn_ && changed_) {
        draw();
    }
    // The next draw() then moves no cursor up and leaves the finished lines alone.
    drawn_ = false;
    redrawQueued_ = false;
    // Cancelling cannot stop a handler that is already queued; the new number makes it return
    // without touching the next board's flags.
    ++boards_;
    redraw_.cancel();
}

void ProgressBoard::writeLine(const Row& row)
{
    const QByteArray text
        = line(row.label, *row.progress, std::chrono::steady_clock::now() - row.started, style_).toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stream_);
    std::fflush(stream_);
}

// Called with the mutex held, by update() and by the timer's handler. A board not on screen is
// drawn even when no value changed.
void ProgressBoard::drawWhenDue()
{
    if (!changed_ && drawn_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawing_ >= redrawSpacing) {
        draw();
        return;
    }
    // The queued wait will draw whatever the rows hold by then, so it serves later updates too:
    // after a drawing at 0 ms, updates at 30 and 60 ms share the one at 100 ms.
    if (redrawQueued_) {
        return;
    }
    redrawQueued_ = true;
    redraw_.expires_at(lastDrawing_ + redrawSpacing);
    redraw_.async_wait([this, board = boards_](const asio::error_code& error) {
        const std::scoped_lock lock(mutex_);
        // A wait that was over before finish() cancelled it belongs to the board finished then.
        if (board != boards_) {
            return;
        }
        redrawQueued_ = false;
        if (!error) {
            drawWhenDue();
        }
    });
}

void ProgressBoard::draw()
{
    // Asked for at each drawing, so a resized terminal is followed from the next one on.
    const std::optional<int> columns = columnsOf(stream_);
    QByteArray output;
    if (drawn_) {
        // The cursor rests on the line below the last row, so going up by the number of rows
        // reaches the first.
        output += "\x1b[" + QByteArray::number(static_cast<qsizetype>(rows_.size())) + "A";
    }
    const auto now = std::chrono::steady_clock::now();
    for (const Row& row : rows_) {
        QString text = row.progress ? line(row.label, *row.progress, now - row.started, style_, columns.value_or(0))
                                    : row.label + QStringLiteral("  waiting");
        // A line that wraps would throw the count of lines to go up off.
        if (columns && text.size() >= *columns) {
            text.truncate(*columns - 1);
        }
        // Clearing to the line's end removes what a longer earlier text would leave behind.
        output += "\r\x1b[K" + text.toLocal8Bit() + "\n";
    }
    std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stream_);
    std::fflush(stream_);
    drawn_ = true;
    changed_ = false;
    lastDrawing_ = now;
}

} // namespace quorvel
