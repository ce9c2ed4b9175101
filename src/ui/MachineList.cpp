#include "ui/MachineList.h"

#include "core/AppModel.h"
#include "ui/FocusRing.h"
#include "ui/MachineListModel.h"
#include "ui/MachineRowDelegate.h"
#include "ui/UploadLock.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace quorvel {

MachineList::MachineList(AppModel& model, QWidget* parent)
    : QListView(parent), model_(model), rows_(new MachineListModel(model, this))
{
    setObjectName(QStringLiteral("machineList"));
    setAccessibleName(tr("Machines"));
    setAccessibleDescription(tr("The machines found on the network and those added by address."));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row is as high as the others, so a thousand rows lay out without measuring each.
    setUniformItemSizes(true);
    setSpacing(2);
    setItemDelegate(new MachineRowDelegate(this));
    setModel(rows_);

    // After the rows have followed the model, which connected first.
    connect(&model_, &AppModel::machinesChanged, this, &MachineList::showSelection);
    connect(&model_, &AppModel::selectedMachineChanged, this, &MachineList::showSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &MachineList::userSelectionChanged);
    lockDuringUpload(model_, *this);
    showSelection();
}

void MachineList::initViewItemOption(QStyleOptionViewItem* option) const
{
    QListView::initViewItemOption(option);
    // As wide as the list, so that a long name is shortened rather than cut at the list's edge.
    option->rect.setWidth(std::max(0, viewport()->width() - 2 * spacing()));
}

void MachineList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        // The rows' width is part of their size, which a uniform list measures once per layout.
        scheduleDelayedItemsLayout();
    }
}

void MachineList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // With no current row to carry it, the list itself shows that it has the focus.
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        drawFocusRing(painter, QRectF(viewport()->rect()), 6);
    }
}

void MachineList::showSelection()
{
    const std::optional<Machine>& selected = model_.selectedMachine();
    // By id: the row stays lit while a check or a re-scan changes the machine's status.
    const int row = selected ? rows_->rowOf(*selected) : -1;
    const QModelIndex wanted = row >= 0 ? rows_->index(row) : QModelIndex();
    const QModelIndexList shown = selectionModel()->selectedRows();
    if (shown.size() == (wanted.isValid() ? 1 : 0) && (shown.isEmpty() || shown.front() == wanted)) {
        return;
    }
    showingSelection_ = true;
    if (wanted.isValid()) {
        selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
    }
    showingSelection_ = false;
}

void MachineList::userSelectionChanged()
{
    if (showingSelection_) {
        return;
    }
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() == 1) {
        model_.selectMachine(rows_->machineAt(selected.front().row()));
    } else {
        model_.selectMachine(std::nullopt);
    }
    // The list shows the model's selection, whatever the model made of this one.
    showSelection();
}

} // namespace quorvel
