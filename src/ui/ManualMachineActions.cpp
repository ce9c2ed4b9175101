/*
 * Turns context menu requests and Delete key presses on a machine list into renames and removals
 * in the model. Both paths look up the row through manualMachineAt, which yields a machine only if
 * the model counts it as entered by hand. Menu and dialog open without blocking, so the change
 * reaches the model later, through their signals.
 */
#include "ui/ManualMachineActions.h"

#include "core/AppModel.h"
#include "ui/MachineListModel.h"

#include <QAbstractItemView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>

namespace quorvel {

// The list becomes the parent and deletes this object along with itself.
ManualMachineActions::ManualMachineActions(AppModel& model, QAbstractItemView& list)
    : QObject(&list), model_(model), list_(list)
{
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &ManualMachineActions::showMenu);
    list_.installEventFilter(this);
}

QMenu* ManualMachineActions::menu() const
{
    return menu_;
}

QInputDialog* ManualMachineActions::renameDialog() const
{
    return renameDialog_;
}

std::optional<Machine> ManualMachineActions::manualMachineAt(const QModelIndex& index) const
{
    // A click below the last row, or a list without a current row, gives an invalid index.
    if (!index.isValid()) {
        return std::nullopt;
    }
    const auto machine = index.data(MachineListModel::machineRole).value<Machine>();
    if (!model_.isManualMachine(machine.id())) {
        return std::nullopt;
    }
    return machine;
}

void ManualMachineActions::showMenu(const QPoint& position)
{
    const std::optional<Machine> machine = manualMachineAt(list_.indexAt(position));
    if (!machine) {
        return;
    }
    // The menu deletes itself on closing and the QPointer then turns null, so at most one menu is
    // tracked here.
    if (menu_) {
        menu_->close();
    }
    menu_ = new QMenu(&list_);
    menu_->setObjectName(QStringLiteral("machineMenu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    // The actions capture copies, because the list may change while the menu is open.
    const QString id = machine->id();
    QAction* rename = menu_->addAction(tr("Rename\u2026"));
    rename->setObjectName(QStringLiteral("renameMachineAction"));
    connect(rename, &QAction::triggered, this, [this, machine = *machine] { askForName(machine); });
    QAction* remove = menu_->addAction(tr("Remove"));
    remove->setObjectName(QStringLiteral("removeMachineAction"));
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, [this, id] { model_.removeMachine(id); });
    // Item views report the position in viewport coordinates, which indexAt expects too, so the
    // mapping starts from the viewport.
    menu_->popup(list_.viewport()->mapToGlobal(position));
}

void ManualMachineActions::askForName(const Machine& machine)
{
    if (renameDialog_) {
        renameDialog_->close();
    }
    renameDialog_ = new QInputDialog(list_.window());
    renameDialog_->setObjectName(QStringLiteral("renameMachineDialog"));
    renameDialog_->setAttribute(Qt::WA_DeleteOnClose);
    renameDialog_->setWindowTitle(tr("Rename Machine"));
    //: %1 is the machine's address and port.
    renameDialog_->setLabelText(tr("Name for the machine at %1").arg(machine.id()));
    renameDialog_->setTextValue(machine.name);
    renameDialog_->setOkButtonText(tr("Rename"));
    renameDialog_->setCancelButtonText(tr("Cancel"));
    const QString id = machine.id();
    connect(renameDialog_, &QInputDialog::textValueSelected, this,
        [this, id](const QString& name) { model_.renameMachine(id, name); });
    // Returns at once. Cancelling emits no textValueSelected, so the name then stays as it was.
    renameDialog_->open();
}

bool ManualMachineActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &list_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        // For other machines the key press travels on to the list.
        if (const std::optional<Machine> machine = manualMachineAt(list_.currentIndex())) {
            model_.removeMachine(machine->id());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel
