#pragma once

#include "transfer/TransferProgress.h"
#include "ui/CardBox.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel {

class AppModel;

// The running or last upload: phase, percentage, bar, amounts, rate and "Cancel". Its column
// shows it only while the model has a progress value.
class TransferCard final : public CardBox {
    Q_OBJECT

public:
    explicit TransferCard(AppModel& model, QWidget* parent = nullptr);

    // "Upload complete" for completed, else the phase's text with a capital first letter.
    [[nodiscard]] static QString phaseTitle(TransferProgress::Phase phase);

private:
    void refresh();

    AppModel& model_;
    QLabel* title_ = nullptr;
    QLabel* percent_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* amounts_ = nullptr;
    QLabel* rate_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace quorvel
