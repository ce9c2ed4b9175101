#include "ui/DetailColumn.h"

#include "core/AppModel.h"
#include "ui/DestinationCard.h"
#include "ui/DetailHeader.h"
#include "ui/FileCard.h"
#include "ui/RecentFilesCard.h"
#include "ui/SafetyBanner.h"
#include "ui/TransferCard.h"
#include "ui/WatchedFolderCard.h"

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
    // The focus goes to the cards' controls (the area scrolls to each); the area itself shows no mark.
    setFocusPolicy(Qt::NoFocus);

    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("detailCanvas"));
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("detailStack"));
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
    stack->addWidget(new WatchedFolderCard(model_, column));
    stack->addWidget(new RecentFilesCard(model_, column));
    stack->addStretch(1);

    // The column takes the room up to its maximum; beyond it, equal bands of background on
    // either side keep it in the middle.
    centring->addStretch(1);
    centring->addWidget(column, 1000);
    centring->addStretch(1);
    setWidget(canvas);

    connect(&model_, &AppModel::progressChanged, this, &DetailColumn::updateTransferCard);
    connect(&model_, &AppModel::isUploadingChanged, this, &DetailColumn::updateTransferCard);
    connect(&model_, &AppModel::transfersChanged, this, &DetailColumn::updateTransferCard);
    updateTransferCard();
}

bool DetailColumn::focusNextPrevChild(bool next)
{
    // The scroll area brings the next control into view, which is right for the user's Tab. While
    // a dialog is in front, the focus moves here only because a control went away (Review Upload
    // disabled as the upload starts): the column stays where the user left it.
    if (!isActiveWindow()) {
        // Past the scroll area on purpose: its override is what scrolls.
        return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
    }
    return QScrollArea::focusNextPrevChild(next);
}

void DetailColumn::updateTransferCard()
{
    // Shown from the start of an upload, not only once its first value arrives.
    const bool shown = model_.progress().has_value() || model_.isUploading() || model_.transferCount() > 1;
    if (transferCard_->isVisibleTo(this) == shown) {
        return;
    }
    transferCard_->setVisible(shown);
    // The column's height for its width changes with the card: the scroll area must ask anew
    // instead of squeezing the cards into the height it had.
    widget()->layout()->invalidate();
    widget()->updateGeometry();
}

} // namespace quorvel
