/*
 * Shows the selected machine with its badge, or a placeholder when none is selected. Both views
 * are built once and stay in the card; refresh() shows one, hides the other and fills in the texts
 * from the model. It runs at the end of construction and on each change of the selected machine or
 * of the destinations, and keeps no state of its own between runs.
 */
#include "ui/DestinationCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/Palette.h"
#include "ui/StatusBadge.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The machine icon on its tinted rounded square.
class IconTile final : public QWidget {
public:
    // The symbol's colour is picked against background(), the same colour that paintEvent fills
    // the tile with; the two have to stay in step for the symbol to remain readable.
    explicit IconTile(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("destinationIcon"));
        setFixedSize(48, 48);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // On the accent's own tint the accent may vanish (in a dark palette it nearly does).
        layout->addWidget(SymbolIcon::label(QStringLiteral("desktopcomputer"), 28,
                              Palette::readable(Palette::accent(), {background()})),
            0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background());
        painter.drawRoundedRect(QRectF(rect()), 11, 11);
    }

private:
    [[nodiscard]] static QColor background()
    {
        // The faint accent is laid over the card's colour to get the colour as it is seen, which
        // the choice of a readable symbol colour needs.
        return Palette::over(Palette::withOpacity(Palette::accent(), 0.10), Palette::cardBackground());
    }
};

} // namespace

DestinationCard::DestinationCard(AppModel& model, QWidget* parent)
    : CardBox(tr("Destination"), QStringLiteral("scope"), parent), model_(model)
{
    setObjectName(QStringLiteral("destinationCard"));

    // The labels of this view start empty, and refresh() gives them their texts.
    machineView_ = new QWidget;
    auto* row = new QHBoxLayout(machineView_);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    row->addWidget(new IconTile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    name_ = makeLabel({}, TextStyle::headline);
    name_->setObjectName(QStringLiteral("destinationName"));
    texts->addWidget(name_);
    detail_ = makeLabel({}, TextStyle::body, Palette::secondary());
    detail_->setObjectName(QStringLiteral("destinationDetail"));
    texts->addWidget(detail_);
    others_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    others_->setObjectName(QStringLiteral("destinationOthers"));
    others_->setWordWrap(true);
    texts->addWidget(others_);
    // The texts take all the spare width, which pushes the badge to the right edge.
    row->addLayout(texts, 1);
    // A starting status just to build the badge; refresh() sets the machine's own before the view
    // is shown with one.
    badge_ = new StatusBadge(ConnectionStatus::discovered);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    content().addWidget(machineView_);

    placeholder_ = new QWidget;
    placeholder_->setObjectName(QStringLiteral("destinationPlaceholder"));
    auto* empty = new QVBoxLayout(placeholder_);
    empty->setContentsMargins(8, 16, 8, 16);
    empty->setSpacing(6);
    empty->addWidget(SymbolIcon::label(QStringLiteral("wifi"), 32, Palette::secondary()), 0, Qt::AlignHCenter);
    QLabel* title = makeLabel(tr("Choose a destination"), TextStyle::title3);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    // Changes a copy of the label's font, so the size and family of its text style are kept.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    empty->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* description
        = makeLabel(tr("Select a discovered machine or enter its IP address."), TextStyle::body, Palette::secondary());
    description->setObjectName(QStringLiteral("placeholderDescription"));
    empty->addWidget(description, 0, Qt::AlignHCenter);
    content().addWidget(placeholder_);

    // The selection and the set of destinations have separate signals, and the "Also to" line
    // depends on both. If both fire for one change, the second run gives the same result.
    connect(&model_, &AppModel::selectedMachineChanged, this, &DestinationCard::refresh);
    connect(&model_, &AppModel::destinationsChanged, this, &DestinationCard::refresh);
    // Has to follow the addWidget calls: a widget without a parent would open as a window of its
    // own when made visible.
    refresh();
}

QString DestinationCard::detailLine(const Machine& machine)
{
    // Concatenated, not formatted: names from the network may hold "%1".
    return (machine.model ? inertText(*machine.model) : tr("Model unknown")) + QStringLiteral(" \u00B7 ")
        + machine.ipAddress + QLatin1Char(':') + QString::number(machine.port);
}

void DestinationCard::refresh()
{
    const std::optional<Machine>& machine = model_.selectedMachine();
    machineView_->setVisible(machine.has_value());
    placeholder_->setVisible(!machine.has_value());
    // Without a machine the old texts stay in place, out of sight because their view is hidden.
    if (machine) {
        name_->setText(inertText(machine->name));
        detail_->setText(detailLine(*machine));
        badge_->setStatus(machine->status);
    }
    QStringList others;
    for (const Machine& destination : model_.destinations()) {
        // The selected machine is left out by its id, since the card names it above. With A, B and
        // C as destinations and B selected, the line reads "Also to A, C". With no machine
        // selected the list stays empty.
        if (machine && destination.id() != machine->id()) {
            others << inertText(destination.name);
        }
    }
    //: The other machines chosen in the list, which receive the same files at the same time.
    others_->setText(tr("Also to %1").arg(others.join(QStringLiteral(", "))));
    // With no other machine the text set above would end after "Also to", so the label is hidden.
    others_->setVisible(!others.isEmpty());
}

} // namespace quorvel
