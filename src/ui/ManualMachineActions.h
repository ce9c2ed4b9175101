#pragma once

#include "values/Machine.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QAbstractItemView;
class QInputDialog;
class QMenu;
class QPoint;

namespace quorvel {

class AppModel;

// Renaming and removing the machines entered by hand, in a list of machines: a row's context menu
// ("Rename…", "Remove") and the Delete key on the current row. Other machines get neither.
class ManualMachineActions final : public QObject {
    Q_OBJECT

public:
    // The list's rows carry their Machine in MachineListModel::machineRole.
    ManualMachineActions(AppModel& model, QAbstractItemView& list);

    // The open menu and the open question for a new name, if any.
    [[nodiscard]] QMenu* menu() const;
    [[nodiscard]] QInputDialog* renameDialog() const;

    void askForName(const Machine& machine);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QPoint& position);
    [[nodiscard]] std::optional<Machine> manualMachineAt(const QModelIndex& index) const;

    AppModel& model_;
    QAbstractItemView& list_;
    QPointer<QMenu> menu_;
    QPointer<QInputDialog> renameDialog_;
};

} // namespace quorvel
