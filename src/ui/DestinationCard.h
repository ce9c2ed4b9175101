#pragma once

#include "ui/CardBox.h"

class QLabel;

namespace quorvel {

class AppModel;
class StatusBadge;

// The selected machine with its state, or a hint to choose one; when several machines are chosen,
// a line names the others that receive the files too.
class DestinationCard final : public CardBox {
    Q_OBJECT

public:
    explicit DestinationCard(AppModel& model, QWidget* parent = nullptr);

    // "Model unknown · 192.168.1.20:2222".
    [[nodiscard]] static QString detailLine(const struct Machine& machine);

private:
    void refresh();

    AppModel& model_;
    QWidget* machineView_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    StatusBadge* badge_ = nullptr;
    QLabel* others_ = nullptr;
};

} // namespace quorvel
