#pragma once

#include <QListView>

namespace quorvel {

class AppModel;
class MachineListModel;

// The machines of the model in the model's order, one painted row each. Several rows may be
// selected (Ctrl- and Shift-click, Ctrl+A): each is a destination of the next upload, and the
// focused one is the model's selected machine. Rows show as selected by their machines' ids; a
// list left with no selection keeps the model's selection.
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
    // The rows follow the model: what the selection does meanwhile is no choice of the user's.
    bool rowsMoving_ = false;
    // The model is told of the user's choice: the list shows the outcome once it is all told.
    bool choosing_ = false;
};

} // namespace quorvel
