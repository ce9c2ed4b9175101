/*
 * Builds a machine entry out of child widgets and recolours them as its selection changes. The
 * constructor keeps a copy of the machine, sets the texts from it and adds the busy label for a
 * busy machine alone. Layout and colour are kept apart: applyColors runs once at the end of
 * construction and again at each real change of selection, taking its colours from the
 * application's palette and the stored status.
 */
#include "ui/MachineRow.h"

#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/StatusDot.h"
#include "ui/StatusPresentation.h"
#include "ui/TextStyle.h"

#include <QApplication>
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

    dot_ = new StatusDot(StatusPresentation::of(machine.status).color, 9);
    row->addWidget(dot_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One line: a long name is shortened in the middle instead of growing the sidebar.
    name_ = makeElidedLabel(machine.name, TextStyle::body);
    name_->setObjectName(QStringLiteral("machineName"));
    texts->addWidget(name_);
    address_ = makeLabel(addressText(machine), TextStyle::caption);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size; the caption's size is put back so that the
    // address keeps to its text style.
    mono.setPointSizeF(address_->font().pointSizeF());
    address_->setFont(mono);
    address_->setObjectName(QStringLiteral("machineAddress"));
    texts->addWidget(address_);
    row->addLayout(texts, 1);

    if (machine.status == ConnectionStatus::busy) {
        busy_ = makeLabel(tr("Busy"), TextStyle::caption);
        busy_->setObjectName(QStringLiteral("busyLabel"));
        row->addWidget(busy_, 0, Qt::AlignVCenter);
    }
    applyColors();
}

QString MachineRow::addressText(const Machine& machine)
{
    if (machine.port == usualPort) {
        return machine.ipAddress;
    }
    return machine.ipAddress + QLatin1Char(':') + QString::number(machine.port);
}

void MachineRow::setSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        applyColors();
    }
}

// Needs dot_, name_ and address_ to exist, so the constructor calls it last. Colours other than
// the palette's own text colours pass through readable together with the background the row lies
// on, because that background differs between a selected and an unselected row.
void MachineRow::applyColors()
{
    const QPalette palette = QApplication::palette();
    const QColor background = palette.color(selected_ ? QPalette::Highlight : QPalette::Base);
    const QColor status = StatusPresentation::of(machine_.status).color;
    dot_->setColor(Palette::readable(status, {background}));
    if (selected_) {
        const QColor text = palette.color(QPalette::HighlightedText);
        // busy_ stays null unless the machine was busy at construction.
        for (QLabel* label : {static_cast<QLabel*>(name_), address_, busy_}) {
            if (label != nullptr) {
                Palette::setTextColor(*label, text);
            }
        }
        return;
    }
    Palette::setTextColor(*name_, palette.color(QPalette::Text));
    Palette::setTextColor(*address_, Palette::readable(Palette::secondary(), {background}));
    if (busy_ != nullptr) {
        Palette::setTextColor(*busy_, Palette::readable(Palette::orange(), {background}));
    }
}

} // namespace quorvel
