#include "ui/MachineListModel.h"

#include "base/InertText.h"
#include "core/AppModel.h"

#include <QSet>
#include <QTextDocument>

#include <optional>

namespace quorvel {

namespace {

bool isSameMachine(const Machine& a, const Machine& b)
{
    return a.port == b.port && a.ipAddress == b.ipAddress;
}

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
    : QAbstractListModel(parent), model_(model), rows_(model.machines()), shownIDs_(idsOf(rows_))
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

int MachineListModel::rowOf(const Machine& machine) const
{
    for (int row = 0; row < rows_.size(); ++row) {
        if (isSameMachine(rows_.at(row), machine)) {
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
// Ids are built only for rows that differ, so that a change of a few rows costs little more than
// a walk through the list.
void MachineListModel::follow()
{
    const QList<Machine>& target = model_.machines();
    std::optional<QSet<QString>> targetIDs;
    const auto isNew = [this](const Machine& machine) { return !shownIDs_.contains(machine.id()); };
    qsizetype row = 0;
    while (row < rows_.size() || row < target.size()) {
        if (row < rows_.size() && row < target.size() && isSameMachine(rows_.at(row), target.at(row))) {
            if (rows_.at(row) != target.at(row)) {
                rows_[row] = target.at(row);
                emit dataChanged(index(int(row)), index(int(row)));
            }
            ++row;
        } else if (row < target.size() && isNew(target.at(row))) {
            qsizetype end = row + 1;
            while (end < target.size() && isNew(target.at(end))) {
                ++end;
            }
            beginInsertRows({}, int(row), int(end - 1));
            rows_.insert(row, end - row, Machine{});
            for (qsizetype next = row; next < end; ++next) {
                rows_[next] = target.at(next);
                shownIDs_.insert(target.at(next).id());
            }
            endInsertRows();
            row = end;
        } else {
            if (!targetIDs) {
                targetIDs = idsOf(target);
            }
            qsizetype end = row;
            while (end < rows_.size() && !targetIDs->contains(rows_.at(end).id())) {
                ++end;
            }
            if (end == row) {
                // Another order: nothing to follow row by row.
                beginResetModel();
                rows_ = target;
                shownIDs_ = *targetIDs;
                endResetModel();
                return;
            }
            beginRemoveRows({}, int(row), int(end - 1));
            for (qsizetype gone = row; gone < end; ++gone) {
                shownIDs_.remove(rows_.at(gone).id());
            }
            rows_.remove(row, end - row);
            endRemoveRows();
        }
    }
}

} // namespace quorvel
