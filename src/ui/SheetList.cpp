/*
 * A scroll area that reports the full height of its rows as its preferred height and one row as
 * its minimum. Subclasses add rows with addRow and call rowsChanged when a row's height changes.
 */
#include "ui/SheetList.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The width assumed for height sums until the list is given a size.
constexpr int unlaidWidth = 400;

} // namespace

SheetList::SheetList(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* canvas = new QWidget;
    rows_ = new QVBoxLayout(canvas);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(10);
    // The stretch stays last and takes spare height; addRow inserts at count() - 1, just before
    // it.
    rows_->addStretch(1);
    setWidget(canvas);
    // The rows lie on the sheet's panel: no background of their own (setWidget turned it on).
    canvas->setAutoFillBackground(false);
}

void SheetList::addRow(QWidget* row)
{
    rows_->insertWidget(rows_->count() - 1, row);
    if (firstRow_ == nullptr) {
        firstRow_ = row;
    }
}

// The order matters: drop the cached heights, resize the canvas, then have the surrounding layout
// ask again.
void SheetList::rowsChanged()
{
    rows_->invalidate();
    widget()->adjustSize();
    updateGeometry();
}

int SheetList::heightForWidth(int width) const
{
    return rows_->totalHeightForWidth(width);
}

QSize SheetList::sizeHint() const
{
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : unlaidWidth;
    return {QScrollArea::minimumSizeHint().width(), heightForWidth(width)};
}

QSize SheetList::minimumSizeHint() const
{
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : unlaidWidth;
    const int row = firstRow_ != nullptr && firstRow_->isVisibleTo(this) ? firstRow_->heightForWidth(width) : 0;
    // A row without height-for-width answers -1, so its size hint wins: max(-1, 48) is 48.
    return {QScrollArea::minimumSizeHint().width(), std::max(row, firstRow_ ? firstRow_->sizeHint().height() : 0)};
}

} // namespace quorvel
