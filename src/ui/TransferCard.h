#pragma once

#include "ui/CardBox.h"
#include "ui/TransferRow.h"
#include "values/TransferProgress.h"

#include <QList>

#include <QTimer>

#include <chrono>

class QLabel;
class QPushButton;

namespace quorvel {

class AppModel;
class ElidedLabel;

// The running or last upload: which file goes to which machine, phase, percentage, bar, amounts,
// rate and "Cancel"; of several files, which one ("File 2 of 5"), and a line about the watched
// folder's skipped files. To several machines: a row for each, with its own "Cancel", beside the
// card's, which stops them all. A batch that ended before all its files arrived offers "Send the
// Rest". Its column shows it while an upload runs and while the model keeps a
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
    void showMachineRows();

    AppModel& model_;
    QTimer stall_;
    bool stalled_ = false;
    ElidedLabel* subject_ = nullptr;
    ProgressWidgets progress_;
    QLabel* position_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* machineRows_ = nullptr;
    QList<TransferRow*> rows_;
    QPushButton* sendRest_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace quorvel
