#pragma once

#include "values/Machine.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

namespace quorvel {

class AppModel;

// The machines of the AppModel as rows of a list view, in the model's order. Follows every change
// of the model's list by inserting, removing or updating only the rows concerned, so that a view
// keeps its selection, scroll position and layout; only a change of order resets it.
class MachineListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // The Machine itself.
        machineRole = Qt::UserRole + 1,
        // Its id, by which the selected row is found.
        idRole,
        // addressText of the machine.
        addressRole,
    };

    static constexpr quint16 usualPort = 2222;

    explicit MachineListModel(AppModel& model, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the name, inert; tool tip: the same as plain text (the whole name, which the row may
    // shorten); accessible text: name and address.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    [[nodiscard]] const Machine& machineAt(int row) const { return rows_.at(row); }
    // The row of the machine with machine's id, or -1.
    [[nodiscard]] int rowOf(const Machine& machine) const;

    // "192.168.1.20", or "127.0.0.1:2223" for another port than 2222.
    [[nodiscard]] static QString addressText(const Machine& machine);

private:
    void follow();

    AppModel& model_;
    QList<Machine> rows_;
    QSet<QString> shownIDs_;
};

} // namespace quorvel
