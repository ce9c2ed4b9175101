#pragma once

#include "core/UploadHistory.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorvel {

class AppModel;

// The uploads of the history window as table rows, the newest first: time, machine, file, size and
// outcome. Filtered by machine and by a piece of the file name; reloads on reload() only.
class HistoryTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { timeColumn, machineColumn, fileColumn, sizeColumn, outcomeColumn, columnCount_ };

    explicit HistoryTableModel(AppModel& model, QObject* parent = nullptr);

    // Reads the stored uploads again and applies the filters to them.
    void reload();
    // Takes the machines' names afresh (a machine renamed, one found by a scan).
    void refreshNames();
    // Only the uploads to the machine with the id; none shows every machine.
    void setMachineFilter(const std::optional<QString>& machineID);
    // Only the files whose name holds the text, in any letter case; an empty text shows all.
    void setFileFilter(const QString& text);

    // Every machine of the stored uploads, in the order they first appear.
    [[nodiscard]] const QList<QString>& machineIDs() const { return machineIDs_; }
    // The machine's name where one is known, with its address, or else its address alone.
    [[nodiscard]] QString machineText(const QString& machineID) const;
    [[nodiscard]] bool hasEntries() const { return !entries_.isEmpty(); }
    [[nodiscard]] const HistoryEntry& entryAt(int row) const { return shown_.at(row); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the texts, names and paths inert; tool tip: the whole machine address, path or
    // reason; foreground: green for an arrival, red for a failure.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void applyFilters();
    [[nodiscard]] QString displayText(const HistoryEntry& entry, int column) const;

    AppModel& model_;
    QList<HistoryEntry> entries_;
    QList<HistoryEntry> shown_;
    QList<QString> machineIDs_;
    // The name of each machine of machineIDs_ that has one.
    QMap<QString, QString> names_;
    std::optional<QString> machineFilter_;
    QString fileFilter_;
};

} // namespace quorvel
