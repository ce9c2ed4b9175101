/*
 * Stacks the sidebar's parts in one column and ties them to the model. The scan button calls the
 * model's discover directly; the answer comes back through signals, which switch the button and
 * the note beneath the list. As the signals tell of changes, both states are also read once during
 * construction.
 */
#include "ui/MachineSidebar.h"

#include "core/AppModel.h"
#include "ui/MachineList.h"
#include "ui/ManualEntryForm.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

MachineSidebar::MachineSidebar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("machineSidebar"));
    setMinimumWidth(260);
    setMaximumWidth(340);
    setAutoFillBackground(true);
    QPalette sidebarPalette = palette();
    // The automatic fill paints with the Window role, so giving that role the Base colour makes
    // the column match the list, whose own background is Base.
    sidebarPalette.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(sidebarPalette);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(18, 18, 18, 18);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = makeLabel(tr("Machines"), TextStyle::title2);
    title->setFont(fontFor(TextStyle::title2, QFont::DemiBold));
    titles->addWidget(title);
    titles->addWidget(makeLabel(tr("Local network"), TextStyle::caption, Palette::secondary()));
    heading->addLayout(titles);
    heading->addStretch();
    scanButton_ = new QToolButton;
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    scanButton_->setAutoRaise(true);
    scanButton_->setIconSize(QSize(18, 18));
    scanButton_->setToolTip(tr("Scan for machines"));
    scanButton_->setAccessibleName(tr("Scan for machines"));
    connect(scanButton_, &QToolButton::clicked, &model_, &AppModel::discover);
    heading->addWidget(scanButton_, 0, Qt::AlignVCenter);
    stack->addLayout(heading);

    // The stretch of 1 hands spare height to the list; heading, note and manual entry keep to
    // their own.
    stack->addWidget(new MachineList(model_), 1);

    moreMachinesNote_
        = makeLabel(tr("More machines announced themselves than the list shows (%1).").arg(AppModel::machineLimit),
            TextStyle::caption, Palette::secondary());
    moreMachinesNote_->setObjectName(QStringLiteral("moreMachinesNote"));
    moreMachinesNote_->setWordWrap(true);
    moreMachinesNote_->setContentsMargins(18, 6, 18, 6);
    stack->addWidget(moreMachinesNote_);
    connect(&model_, &AppModel::moreMachinesAnnouncedChanged, this,
        [this] { moreMachinesNote_->setVisible(model_.moreMachinesAnnounced()); });
    // Comes after addWidget has given the note a parent: a widget without one would open as a
    // window of its own when made visible.
    moreMachinesNote_->setVisible(model_.moreMachinesAnnounced());

    manualEntry_ = new ManualEntryForm(model_);
    stack->addWidget(manualEntry_);

    connect(&model_, &AppModel::isDiscoveringChanged, this, &MachineSidebar::updateScanButton);
    updateScanButton();
}

// The button is disabled while a scan runs, so that a click cannot ask for a second one on top;
// the icon changes with it.
void MachineSidebar::updateScanButton()
{
    const bool discovering = model_.isDiscovering();
    SymbolIcon::setOn(*scanButton_,
        discovering ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("arrow.clockwise"),
        palette().color(QPalette::ButtonText));
    scanButton_->setEnabled(!discovering);
}

} // namespace quorvel
