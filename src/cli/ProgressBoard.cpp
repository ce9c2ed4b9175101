#include "cli/ProgressBoard.h"

#include <QLocale>

#include <cmath>

namespace quorvel {

namespace {

// Often enough to look alive, rarely enough not to cost the transfer anything.
constexpr std::chrono::milliseconds redrawSpacing{100};

QString bytesText(double bytes)
{
    return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

} // namespace

ProgressBoard::ProgressBoard(const QStringList& labels, bool enabled, std::FILE* stream)
    : enabled_(enabled), stream_(stream), labels_(labels)
{
    for (const QString& label : labels) {
        lines_ << label + QStringLiteral("  waiting");
    }
}

QString ProgressBoard::line(const QString& label, const TransferProgress& progress)
{
    QString text = label + QStringLiteral("  ") + phaseText(progress.phase) + QStringLiteral("  ")
        + bytesText(static_cast<double>(progress.bytesSent)) + QStringLiteral(" of ")
        + bytesText(static_cast<double>(progress.totalBytes)) + QStringLiteral("  ")
        + QString::number(static_cast<int>(std::floor(progress.fraction() * 100))) + QLatin1Char('%');
    if (progress.bytesPerSecond > 0) {
        text += QStringLiteral("  ") + bytesText(progress.bytesPerSecond) + QStringLiteral("/s");
    }
    return text;
}

void ProgressBoard::update(qsizetype index, const TransferProgress& progress)
{
    if (!enabled_) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    const QString previous = lines_.at(index);
    lines_[index] = line(labels_.at(index), progress);
    const auto now = std::chrono::steady_clock::now();
    const bool phaseChanged = progress.phase != TransferProgress::Phase::uploading;
    if (drawn_ && !phaseChanged && now - lastDrawing_ < redrawSpacing) {
        return;
    }
    if (lines_.at(index) != previous || !drawn_) {
        lastDrawing_ = now;
        draw();
    }
}

void ProgressBoard::finish()
{
    if (!enabled_) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    if (drawn_) {
        draw();
        drawn_ = false;
    }
}

void ProgressBoard::draw()
{
    QByteArray output;
    if (drawn_) {
        output += "\x1b[" + QByteArray::number(lines_.size()) + "A";
    }
    for (const QString& text : lines_) {
        output += "\r\x1b[K" + text.toLocal8Bit() + "\n";
    }
    std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stream_);
    std::fflush(stream_);
    drawn_ = true;
}

} // namespace quorvel
