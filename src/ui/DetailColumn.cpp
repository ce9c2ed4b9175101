#include "ui/DetailColumn.h"

#include "core/AppModel.h"
#include "ui/DestinationCard.h"
#include "ui/DetailHeader.h"
#include "ui/FileCard.h"
#include "ui/RecentFilesCard.h"
#include "ui/SafetyBanner.h"
#include "ui/TransferCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

DetailColumn::DetailColumn(AppModel& model, QWidget* parent) : QScrollArea(parent), model_(model)
{
    setObjectName(QStringLiteral("detailColumn"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("detailCanvas"));
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);

    auto* column = new QWidget;
    column->setMaximumWidth(maximumContentWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(22);
    stack->addWidget(new DetailHeader(column));
    stack->addWidget(new SafetyBanner(column));
    stack->addWidget(new DestinationCard(model_, column));
    fileCard_ = new FileCard(model_, column);
    stack->addWidget(fileCard_);
    transferCard_ = new TransferCard(model_, column);
    stack->addWidget(transferCard_);
    stack->addWidget(new RecentFilesCard(model_, column));
    stack->addStretch(1);

    centring->addWidget(column, 1);
    // Beyond 820 the column keeps to the leading edge; the rest is background.
    centring->addStretch(0);
    setWidget(canvas);

    connect(&model_, &AppModel::progressChanged, this, &DetailColumn::updateTransferCard);
    updateTransferCard();
}

void DetailColumn::updateTransferCard()
{
    transferCard_->setVisible(model_.progress().has_value());
}

} // namespace quorvel
