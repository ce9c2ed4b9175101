#pragma once

#include <QListWidget>

namespace quorvel {

class AppModel;

// The machines of the model, one MachineRow each, in the model's order. The row equal to the
// selected machine shows as selected; picking a row selects its machine in the model, and a list
// left with no selection keeps the model's selection.
class MachineList final : public QListWidget {
    Q_OBJECT

public:
    explicit MachineList(AppModel& model, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // As wide as the list, so that a long name is shortened rather than cut at the list's edge.
    void fitRowsToWidth();
    void rebuild();
    void showSelection();
    void userSelectionChanged();

    AppModel& model_;
};

} // namespace quorvel
