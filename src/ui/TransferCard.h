#pragma once

#include "ui/CardBox.h"
#include "values/TransferProgress.h"

#include <QTimer>

#include <chrono>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel {

class AppModel;
class ElidedLabel;

// The running or last upload: which file goes to which machine, phase, percentage, bar, amounts,
// rate and "Cancel"; of several files, which one ("File 2 of 5"), and a line about the watched
// folder's skipped files. Its column shows it while an upload runs and while the model keeps a
// progress value. A failed upload reads "Upload failed" with the reason under a bar in the error
// colour; a running one that has heard nothing from the machine for a while reads "Waiting for
// the machine…" without a rate.
class TransferCard final : public CardBox {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultStallTimeout{2000};

    explicit TransferCard(AppModel& model, QWidget* parent = nullptr);

    // "Upload complete" for completed, else the phase's text with a capital first letter.
    [[nodiscard]] static QString phaseTitle(TransferProgress::Phase phase);
    // How long a running upload may go without a new value before it counts as waiting.
    void setStallTimeout(std::chrono::milliseconds timeout);

private:
    void progressArrived();
    void refresh();

    AppModel& model_;
    QTimer stall_;
    bool stalled_ = false;
    ElidedLabel* subject_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* percent_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* amounts_ = nullptr;
    QLabel* rate_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace quorvel
