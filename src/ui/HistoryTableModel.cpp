/*
 * Keeps a copy of the upload history and a filtered list of it, which is what the table shows.
 * reload() fetches the entries, collects their machine ids, looks up the names and ends in
 * applyFilters(), which rebuilds the shown rows inside a model reset. Changing a filter repeats
 * only that last step, and refreshNames() changes the machine texts without a reset. Row numbers
 * therefore refer to the filtered list and hold only until the next reset.
 */
#include "ui/HistoryTableModel.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/Palette.h"

#include <QFileInfo>
#include <QLocale>
#include <QTextDocument>

namespace quorvel {

HistoryTableModel::HistoryTableModel(AppModel& model, QObject* parent) : QAbstractTableModel(parent), model_(model) { }

void HistoryTableModel::reload()
{
    entries_ = model_.uploadHistory();
    machineIDs_.clear();
    for (const HistoryEntry& entry : entries_) {
        // Keeps the first appearance of each id: uploads to A, B, A give the list A, B.
        if (!machineIDs_.contains(entry.upload.machineID)) {
            machineIDs_.append(entry.upload.machineID);
        }
    }
    refreshNames();
    applyFilters();
}

void HistoryTableModel::refreshNames()
{
    // An id without a known name gets no entry, and the display then falls back to the id itself.
    names_.clear();
    for (const QString& id : machineIDs_) {
        if (const std::optional<QString> name = model_.machineName(id)) {
            names_.insert(id, *name);
        }
    }
    // With no rows the last index would be row -1, which is invalid. Announcing changed data
    // instead of a reset lets a view keep its selection.
    if (!shown_.isEmpty()) {
        emit dataChanged(index(0, machineColumn), index(int(shown_.size()) - 1, machineColumn));
    }
}

void HistoryTableModel::setMachineFilter(const std::optional<QString>& machineID)
{
    machineFilter_ = machineID;
    applyFilters();
}

void HistoryTableModel::setFileFilter(const QString& text)
{
    fileFilter_ = text;
    applyFilters();
}

// The reset makes views drop their selection, and its modelReset signal is what HistoryView waits
// for to update itself.
void HistoryTableModel::applyFilters()
{
    beginResetModel();
    shown_.clear();
    for (const HistoryEntry& entry : entries_) {
        if (machineFilter_ && entry.upload.machineID != *machineFilter_) {
            continue;
        }
        // Only the last part of the path is searched: "part" finds /jobs/part.nc, "jobs" does not.
        // An empty text is contained in every name, so it filters nothing out.
        if (!QFileInfo(entry.upload.filePath).fileName().contains(fileFilter_, Qt::CaseInsensitive)) {
            continue;
        }
        shown_.append(entry);
    }
    endResetModel();
}

QString HistoryTableModel::machineText(const QString& machineID) const
{
    const auto name = names_.constFind(machineID);
    //: %1 is the machine's name, %2 its address and port.
    return name != names_.cend() ? tr("%1 (%2)").arg(inertText(*name), machineID) : machineID;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(shown_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const
{
    // columnCount_ stands last in the enum, so its value is the number of columns before it; a new
    // column must go ahead of it.
    return parent.isValid() ? 0 : int(columnCount_);
}

QString HistoryTableModel::displayText(const HistoryEntry& entry, int column) const
{
    const UploadRecord& upload = entry.upload;
    switch (column) {
    case timeColumn:
        return QLocale().toString(upload.uploadedAt.toLocalTime(), QLocale::ShortFormat);
    case machineColumn:
        return inertText(names_.value(upload.machineID, upload.machineID));
    case fileColumn:
        return inertText(QFileInfo(upload.filePath).fileName());
    case sizeColumn:
        return DisplayFormat::byteCount(upload.fileSize);
    case outcomeColumn:
        return entry.failure ? tr("Failed: %1").arg(oneLineText(*entry.failure)) : tr("Arrived");
    default:
        return {};
    }
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const
{
    // Refuses indexes outside the current rows and columns, so that at() below is given a row that
    // exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const HistoryEntry& entry = shown_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(entry, index.column());
    // Machine and file give the full id and path that their cells shorten; the other columns
    // repeat their text, which helps when a cell is elided.
    case Qt::ToolTipRole: {
        // A tool tip that looks like markup would be shown as rich text.
        const QString whole = index.column() == machineColumn ? entry.upload.machineID
            : index.column() == fileColumn                    ? entry.upload.filePath
                                                              : displayText(entry, index.column());
        return Qt::convertFromPlainText(whole);
    }
    case Qt::ForegroundRole:
        if (index.column() == outcomeColumn) {
            return Palette::readable(entry.failure ? Palette::red() : Palette::green());
        }
        return {};
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Row headers and other roles are left to the base class.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case timeColumn:
        return tr("Time");
    case machineColumn:
        return tr("Machine");
    case fileColumn:
        return tr("File");
    case sizeColumn:
        return tr("Size");
    case outcomeColumn:
        return tr("Outcome");
    default:
        return {};
    }
}

} // namespace quorvel
