/*
 * Builds one row of widgets for each machine handed in and later updates only the parts that can
 * change. The constructor lays out name, address, status and both warnings once, and keeps the
 * changeable widgets beside the machine's id. refresh() then looks each id up among the model's
 * destinations and writes the current state into those widgets, so the set of rows stays as it was
 * built.
 */
#include "ui/DestinationList.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/Palette.h"
#include "ui/StatusBadge.h"
#include "ui/TextStyle.h"
#include "ui/WarningLine.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

DestinationList::DestinationList(AppModel& model, const QList<Machine>& machines, QWidget* parent)
    : SheetList(parent), model_(model)
{
    setObjectName(QStringLiteral("destinationList"));
    const QFont monospaced = monospacedFont(TextStyle::callout);
    const QColor warningInk = Palette::readable(Palette::orange());
    for (const Machine& machine : machines) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("destinationRow"));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);

        auto* top = new QHBoxLayout;
        WrappingLabel* name = makeWrappingLabel(inertText(machine.name), TextStyle::body);
        name->setObjectName(QStringLiteral("destinationRowName"));
        name->setFont(fontFor(TextStyle::body, QFont::Medium));
        top->addWidget(name, 1);
        auto* status = new StatusBadge(machine.status);
        status->setObjectName(QStringLiteral("destinationRowStatus"));
        top->addWidget(status, 0, Qt::AlignTop);
        lines->addLayout(top);

        QLabel* address = makeLabel(machine.ipAddress + QLatin1Char(':') + QString::number(machine.port),
            TextStyle::callout, Palette::secondary());
        address->setObjectName(QStringLiteral("destinationRowAddress"));
        address->setFont(monospaced);
        lines->addWidget(address);

        QWidget* unavailable = makeWarningLine(QStringLiteral("destinationUnavailableWarning"),
            tr("Unavailable at the last check. The upload tries all the same."), warningInk);
        lines->addWidget(unavailable);
        QWidget* duplicate = makeWarningLine(
            QStringLiteral("destinationDuplicateWarning"), tr("Sent to this machine in the last 24 hours"), warningInk);
        lines->addWidget(duplicate);

        addRow(row);
        // Name and address are left out because refresh() never rewrites them.
        rows_.append(Row{machine.id(), status, unavailable, duplicate});
    }
    // Both warnings were added whatever the machine's state; this first pass decides which of them
    // show.
    refresh();
}

void DestinationList::refresh()
{
    // Held in a local for the whole loop, since the iterators found below point into it.
    const QList<Machine> machines = model_.destinations();
    for (const Row& row : rows_) {
        const auto found = std::find_if(
            machines.cbegin(), machines.cend(), [&](const Machine& machine) { return machine.id() == row.id; });
        // A machine that is no longer a destination keeps its row, with the status and warnings it
        // last had.
        if (found == machines.cend()) {
            continue;
        }
        row.status->setStatus(found->status);
        row.unavailable->setVisible(found->status == ConnectionStatus::unavailable);
        row.duplicate->setVisible(model_.isRecentDuplicateFor(*found));
    }
    // Comes after the loop because a warning shown or hidden changes the height its row needs.
    rowsChanged();
}

} // namespace quorvel
