#include "ui/MachineList.h"

#include "core/AppModel.h"
#include "ui/FocusRing.h"
#include "ui/MachineListModel.h"
#include "ui/MachineRowDelegate.h"
#include "ui/ManualMachineActions.h"
#include "ui/UploadLock.h"

#include <QPainter>
#include <QResizeEvent>
#include <QSet>

#include <algorithm>

namespace quorvel {

MachineList::MachineList(AppModel& model, QWidget* parent)
    : QListView(parent), model_(model), rows_(new MachineListModel(model, this))
{
    setObjectName(QStringLiteral("machineList"));
    setAccessibleName(tr("Machines"));
    setAccessibleDescription(tr("The machines found on the network and those added by address."));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row is as high as the others, so a thousand rows lay out without measuring each.
    setUniformItemSizes(true);
    setSpacing(2);
    setItemDelegate(new MachineRowDelegate(this));
    // A row that leaves moves the view's current row and selection, which is no choice of the
    // user's: before the view hears of it, and until it has followed.
    connect(rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { showingSelection_ = true; });
    setModel(rows_);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, [this] {
        showingSelection_ = false;
        showSelection();
    });

    // After the rows have followed the model, which connected first.
    connect(&model_, &AppModel::machinesChanged, this, &MachineList::showSelection);
    connect(&model_, &AppModel::selectedMachineChanged, this, &MachineList::showSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &MachineList::userSelectionChanged);
    connect(&model_, &AppModel::destinationsChanged, this, &MachineList::showSelection);
    const auto moving = [this] { rowsMoving_ = true; };
    const auto moved = [this] { rowsMoving_ = false; };
    connect(rows_, &QAbstractItemModel::rowsAboutToBeInserted, this, moving);
    connect(rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this, moving);
    connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, moving);
    connect(rows_, &QAbstractItemModel::rowsInserted, this, moved);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, moved);
    connect(rows_, &QAbstractItemModel::modelReset, this, moved);
    lockDuringUpload(model_, *this);
    new ManualMachineActions(model_, *this);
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
    if (choosing_) {
        return;
    }
    // By id: the rows stay lit while a check or a re-scan changes the machines' statuses.
    QSet<int> wantedRows;
    for (const Machine& machine : model_.destinations()) {
        if (const int row = rows_->rowOf(machine); row >= 0) {
            wantedRows.insert(row);
        }
    }
    const std::optional<Machine>& selected = model_.selectedMachine();
    const int focusedRow = selected ? rows_->rowOf(*selected) : -1;
    QSet<int> shownRows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        shownRows.insert(index.row());
    }
    const bool focusShown = focusedRow < 0 || currentIndex().row() == focusedRow;
    if (shownRows == wantedRows && focusShown) {
        return;
    }
    showingSelection_ = true;
    QItemSelection selection;
    for (const int row : wantedRows) {
        selection.select(rows_->index(row), rows_->index(row));
    }
    if (focusedRow >= 0) {
        selectionModel()->setCurrentIndex(rows_->index(focusedRow), QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    showingSelection_ = false;
}

void MachineList::userSelectionChanged()
{
    if (showingSelection_ || rowsMoving_) {
        return;
    }
    QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        model_.selectMachine(std::nullopt);
        showSelection();
        return;
    }
    std::sort(selected.begin(), selected.end());
    QList<Machine> machines;
    for (const QModelIndex& index : selected) {
        machines.append(rows_->machineAt(index.row()));
    }
    // The focused row is the selected machine; when the focused row was taken out of the
    // selection, the selected machine stays if it still is among the rows, else the first one.
    std::optional<Machine> focused;
    const std::optional<Machine>& current = model_.selectedMachine();
    if (currentIndex().isValid() && selectionModel()->isSelected(currentIndex())) {
        focused = rows_->machineAt(currentIndex().row());
    } else if (!current || rows_->rowOf(*current) < 0 || !selectionModel()->isRowSelected(rows_->rowOf(*current))) {
        focused = machines.constFirst();
    }
    choosing_ = true;
    if (focused && (!current || focused->id() != current->id())) {
        model_.selectMachine(focused);
    }
    model_.setDestinations(machines);
    choosing_ = false;
    // The list shows the model's selection, whatever the model made of this one.
    showSelection();
}

} // namespace quorvel
