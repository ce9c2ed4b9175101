#pragma once

#include "ui/SheetList.h"
#include "values/Machine.h"

#include <QList>

namespace quorvel {

class AppModel;
class StatusBadge;

// The machines an upload goes to, on the confirmation sheet, one row each: the whole name, the
// address, the status, a warning line while the machine was unavailable at its last check (the
// upload may still reach it), and its own warning when a chosen file went to it in the last 24
// hours.
class DestinationList final : public SheetList {
    Q_OBJECT

public:
    DestinationList(AppModel& model, const QList<Machine>& machines, QWidget* parent = nullptr);

    // Statuses and warnings as the model has them now.
    void refresh();

private:
    struct Row {
        QString id;
        StatusBadge* status = nullptr;
        QWidget* unavailable = nullptr;
        QWidget* duplicate = nullptr;
    };

    AppModel& model_;
    QList<Row> rows_;
};

} // namespace quorvel
