#include "ui/MachineRow.h"

#include "ui/Palette.h"
#include "ui/StatusDot.h"
#include "ui/StatusPresentation.h"
#include "ui/TextStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

MachineRow::MachineRow(const Machine& machine, QWidget* parent) : QWidget(parent), machine_(machine)
{
    setObjectName(QStringLiteral("machineRow"));
    // Clicks belong to the list, which selects the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(11);

    row->addWidget(new StatusDot(StatusPresentation::of(machine.status).color, 9), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* name = makeLabel(machine.name, TextStyle::body);
    name->setObjectName(QStringLiteral("machineName"));
    // One line: a long name is cut at the row's end instead of growing the sidebar.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    QLabel* address = makeLabel(machine.ipAddress, TextStyle::caption, Palette::secondary());
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(address->font().pointSizeF());
    address->setFont(mono);
    address->setObjectName(QStringLiteral("machineAddress"));
    texts->addWidget(address);
    row->addLayout(texts, 1);

    if (machine.status == ConnectionStatus::busy) {
        QLabel* busy = makeLabel(QStringLiteral("Busy"), TextStyle::caption, Palette::orange());
        busy->setObjectName(QStringLiteral("busyLabel"));
        row->addWidget(busy, 0, Qt::AlignVCenter);
    }
}

} // namespace quorvel
