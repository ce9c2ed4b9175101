#pragma once

#include "values/TransferProgress.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace quorvel {

// One progress line per machine on a terminal, redrawn in place. Safe to update from any thread.
class ProgressBoard {
public:
    // Draws nothing unless `enabled`.
    ProgressBoard(const QStringList& labels, bool enabled, std::FILE* stream = stderr);

    void update(qsizetype index, const TransferProgress& progress);
    // Lines are about to be written below the board: draws the latest values, however recent the
    // last drawing, and leaves them there; the next update draws the board anew below those lines.
    void finish();

    // "127.0.0.1:2222  uploading  12.3 MB of 64 MB  19%  45.6 MB/s"
    [[nodiscard]] static QString line(const QString& label, const TransferProgress& progress);

private:
    void draw();

    std::mutex mutex_;
    bool enabled_;
    std::FILE* stream_;
    QStringList labels_;
    QStringList lines_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawing_;
};

} // namespace quorvel
