#include "ui/MachineListModel.h"

#include "base/InertText.h"
#include "core/AppModel.h"

#include <QSet>
#include <QTextDocument>

namespace quorvel {

namespace {

QSet<QString> idsOf(const QList<Machine>& machines)
{
    QSet<QString> ids;
    ids.reserve(machines.size());
    for (const Machine& machine : machines) {
        ids.insert(machine.id());
    }
    return ids;
}

} // namespace

MachineListModel::MachineListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rows_(model.machines())
{
    connect(&model_, &AppModel::machinesChanged, this, &MachineListModel::follow);
}

int MachineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MachineListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Machine& machine = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return inertText(machine.name);
    case Qt::ToolTipRole:
        // A tool tip that looks like markup would be shown as rich text.
        return Qt::convertFromPlainText(inertText(machine.name));
    case Qt::AccessibleTextRole:
        return oneLineText(machine.name) + QStringLiteral(", ") + addressText(machine);
    case machineRole:
        return QVariant::fromValue(machine);
    case idRole:
        return machine.id();
    case addressRole:
        return addressText(machine);
    default:
        return {};
    }
}

int MachineListModel::rowOf(const QString& id) const
{
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_.at(row).id() == id) {
            return row;
        }
    }
    return -1;
}

QString MachineListModel::addressText(const Machine& machine)
{
    if (machine.port == usualPort) {
        return machine.ipAddress;
    }
    return machine.ipAddress + QLatin1Char(':') + QString::number(machine.port);
}

// The model's list changes by machines put in at their place, statuses and names updated in
// place, or a new scan starting over; each becomes the row changes it is, at the rows it touches.
void MachineListModel::follow()
{
    const QList<Machine>& target = model_.machines();
    const QSet<QString> targetIDs = idsOf(target);
    const QSet<QString> shownIDs = idsOf(rows_);
    // Up to row, rows_ and target hold the same machines.
    qsizetype row = 0;
    while (row < rows_.size() || row < target.size()) {
        if (row < rows_.size() && !targetIDs.contains(rows_.at(row).id())) {
            qsizetype end = row + 1;
            while (end < rows_.size() && !targetIDs.contains(rows_.at(end).id())) {
                ++end;
            }
            beginRemoveRows({}, int(row), int(end - 1));
            rows_.remove(row, end - row);
            endRemoveRows();
        } else if (row < target.size() && !shownIDs.contains(target.at(row).id())) {
            qsizetype end = row + 1;
            while (end < target.size() && !shownIDs.contains(target.at(end).id())) {
                ++end;
            }
            beginInsertRows({}, int(row), int(end - 1));
            rows_.insert(row, end - row, Machine{});
            std::copy(target.begin() + row, target.begin() + end, rows_.begin() + row);
            endInsertRows();
            row = end;
        } else if (row < rows_.size() && row < target.size() && rows_.at(row).id() == target.at(row).id()) {
            if (rows_.at(row) != target.at(row)) {
                rows_[row] = target.at(row);
                emit dataChanged(index(int(row)), index(int(row)));
            }
            ++row;
        } else {
            // Another order: nothing to follow row by row.
            beginResetModel();
            rows_ = target;
            endResetModel();
            return;
        }
    }
}

} // namespace quorvel
