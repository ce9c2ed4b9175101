#pragma once

#include <QListView>

namespace quorvel {

class AppModel;
class MachineListModel;

// The machines of the model in the model's order, one painted row each. The row of the selected
// machine shows as selected, found by its id; picking a row selects its machine in the model, and
// a list left with no selection keeps the model's selection.
class MachineList final : public QListView {
    Q_OBJECT

public:
    explicit MachineList(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] MachineListModel& rows() const { return *rows_; }

protected:
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelection();
    void userSelectionChanged();

    AppModel& model_;
    MachineListModel* rows_ = nullptr;
    bool showingSelection_ = false;
};

} // namespace quorvel
