#include "ui/MachineList.h"

#include "core/AppModel.h"
#include "ui/MachineRow.h"
#include "ui/UploadLock.h"

#include <algorithm>

namespace quorvel {

MachineList::MachineList(AppModel& model, QWidget* parent) : QListWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("machineList"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setSpacing(2);

    connect(&model_, &AppModel::machinesChanged, this, &MachineList::rebuild);
    connect(&model_, &AppModel::selectedMachineChanged, this, &MachineList::showSelection);
    connect(this, &QListWidget::itemSelectionChanged, this, &MachineList::userSelectionChanged);
    lockDuringUpload(model_, *this);
    rebuild();
}

void MachineList::rebuild()
{
    const QSignalBlocker blocker(this);
    const QList<Machine>& machines = model_.machines();
    bool sameRows = count() == machines.size();
    for (int index = 0; sameRows && index < count(); ++index) {
        sameRows = item(index)->data(Qt::UserRole).toString() == machines.at(index).id();
    }
    if (sameRows) {
        // A status change, often made while this list handles a click: keep the items, swap the
        // rows (the old ones are deleted later, after the event).
        for (int index = 0; index < count(); ++index) {
            setItemWidget(item(index), new MachineRow(machines.at(index)));
        }
        showSelection();
        return;
    }
    clear();
    for (const Machine& machine : machines) {
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::UserRole, machine.id());
        setItemWidget(item, new MachineRow(machine));
    }
    fitRowsToWidth();
    showSelection();
}

void MachineList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    fitRowsToWidth();
}

void MachineList::fitRowsToWidth()
{
    const int width = std::max(0, viewport()->width() - 2 * spacing());
    for (int index = 0; index < count(); ++index) {
        if (QWidget* row = itemWidget(item(index))) {
            item(index)->setSizeHint(QSize(width, row->sizeHint().height()));
        }
    }
}

void MachineList::showSelection()
{
    const QSignalBlocker blocker(this);
    const std::optional<Machine>& selected = model_.selectedMachine();
    clearSelection();
    for (int index = 0; index < count(); ++index) {
        // By id: the row stays lit while a check or a re-scan changes the machine's status.
        const bool isSelected = selected && item(index)->data(Qt::UserRole).toString() == selected->id();
        if (isSelected) {
            item(index)->setSelected(true);
            setCurrentRow(index, QItemSelectionModel::NoUpdate);
        }
        if (auto* row = qobject_cast<MachineRow*>(itemWidget(item(index)))) {
            row->setSelected(isSelected);
        }
    }
}

void MachineList::userSelectionChanged()
{
    const QList<QListWidgetItem*> items = selectedItems();
    const int index = items.isEmpty() ? -1 : row(items.front());
    const QList<Machine>& machines = model_.machines();
    if (index >= 0 && index < machines.size()) {
        model_.selectMachine(machines.at(index));
    } else {
        model_.selectMachine(std::nullopt);
    }
    // The list shows the model's selection, whatever the model made of this one.
    showSelection();
}

} // namespace quorvel
