/*
 * Lets the user browse past uploads, narrow them by machine or file name, and send one again.
 * Filter changes go to the table model, whose reset comes back through modelReset to
 * updateContent(); that chooses between table and note, sizes the columns and ends in
 * updateSendAgain(). A reload first renews the rows and then the list of machines, because that
 * list is made from the rows' ids. The model is read again when the window is shown by the program
 * and when uploads end.
 */
#include "ui/HistoryView.h"

#include "core/AppModel.h"
#include "ui/EscapeCloses.h"
#include "ui/HistoryTableModel.h"
#include "ui/Palette.h"
#include "ui/ProminentButton.h"
#include "ui/UploadLock.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

// Qt::Window makes this a window of its own even with a parent. The table model is a child of the
// view and is deleted with it.
HistoryView::HistoryView(AppModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), rows_(new HistoryTableModel(model, this))
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr("History"));
    resize(900, 480);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);

    auto* filters = new QHBoxLayout;
    machineFilter_ = new QComboBox;
    machineFilter_->setObjectName(QStringLiteral("historyMachineFilter"));
    machineFilter_->setAccessibleName(tr("Machine"));
    machineFilter_->view()->setAccessibleName(tr("Machines"));
    // The box's width follows the minimum length set below, not the longest machine name, so a
    // long name can't widen the window.
    machineFilter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    machineFilter_->setMinimumContentsLength(28);
    filters->addWidget(machineFilter_);
    fileFilter_ = new QLineEdit;
    fileFilter_->setObjectName(QStringLiteral("historyFileFilter"));
    fileFilter_->setPlaceholderText(tr("Filter by file name"));
    fileFilter_->setAccessibleName(tr("File name"));
    fileFilter_->setClearButtonEnabled(true);
    filters->addWidget(fileFilter_, 1);
    stack->addLayout(filters);

    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("historyTable"));
    table_->setAccessibleName(tr("Uploads"));
    // Must come before the connection to selectionModel() further down, since setting a model
    // gives the table a new selection model.
    table_->setModel(rows_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    stack->addWidget(table_, 1);
    emptyNote_ = new QLabel;
    emptyNote_->setObjectName(QStringLiteral("historyEmptyNote"));
    emptyNote_->setAlignment(Qt::AlignCenter);
    emptyNote_->setWordWrap(true);
    Palette::setTextColor(*emptyNote_, Palette::secondary());
    // Table and note have the same stretch, and updateContent() shows one of them, so either fills
    // the same space.
    stack->addWidget(emptyNote_, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("historyCloseButton"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    buttons->addStretch();
    sendAgain_ = makeProminentButton(tr("Send Again"));
    sendAgain_->setObjectName(QStringLiteral("historySendAgainButton"));
    connect(sendAgain_, &QPushButton::clicked, this, &HistoryView::sendAgain);
    buttons->addWidget(sendAgain_);
    stack->addLayout(buttons);

    // "All machines" carries no data, so its invalid QVariant becomes an empty filter; the other
    // items carry a machine id.
    connect(machineFilter_, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant id = machineFilter_->currentData();
        rows_->setMachineFilter(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    connect(fileFilter_, &QLineEdit::textChanged, rows_, &HistoryTableModel::setFileFilter);
    // Connected before the reload() at the end of the constructor, so that the first fill already
    // sets up table, note and button.
    connect(rows_, &QAbstractItemModel::modelReset, this, &HistoryView::updateContent);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryView::updateSendAgain);
    // A double click, or Return on the current row.
    connect(table_, &QTableView::activated, this, &HistoryView::sendAgain);
    connect(&model_, &AppModel::uploadsEnded, this, &HistoryView::reload);
    // Names only: a status that changes leaves the chosen row alone.
    connect(&model_, &AppModel::machinesChanged, this, [this] {
        rows_->refreshNames();
        // Starts at 1 because item 0 is "All machines". Changing texts in place keeps the chosen
        // item and the filter.
        for (int item = 1; item < machineFilter_->count(); ++item) {
            machineFilter_->setItemText(item, rows_->machineText(machineFilter_->itemData(item).toString()));
        }
    });
    connect(&model_, &AppModel::isUploadingChanged, this, &HistoryView::updateSendAgain);
    closeOnEscape(*this);
    reload();
}

void HistoryView::present()
{
    // Showing a hidden window leads to a reload through showEvent(); one already visible is only
    // brought forward, with its selection kept.
    if (!isVisible()) {
        show();
    }
    raise();
    activateWindow();
}

void HistoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored. They
    // cause no reload, which would clear the selection.
    if (!event->spontaneous()) {
        reload();
    }
}

void HistoryView::reload()
{
    // The rows come first, since fillMachineFilter() reads the machine ids they collect.
    rows_->reload();
    fillMachineFilter();
}

void HistoryView::fillMachineFilter()
{
    const QVariant chosen = machineFilter_->currentData();
    // Without this, clear() would report a change to no item, and the handler would drop the
    // machine filter. The blocker lasts to the end of the method.
    const QSignalBlocker quiet(machineFilter_);
    machineFilter_->clear();
    machineFilter_->addItem(tr("All machines"));
    for (const QString& id : rows_->machineIDs()) {
        machineFilter_->addItem(rows_->machineText(id), id);
    }
    // A machine chosen before stays chosen while it has uploads; otherwise every machine shows.
    const int index = chosen.isValid() ? machineFilter_->findData(chosen) : 0;
    // findData() gives -1 for a machine that has gone, which max() turns into 0, "All machines".
    machineFilter_->setCurrentIndex(std::max(index, 0));
    // The rows follow the choice already; only a machine gone from the list lets every one show.
    if (chosen.isValid() && index <= 0) {
        // The combo box is still silenced here, so the model has to be told directly. Its own
        // reset signal is not blocked and updates the view.
        rows_->setMachineFilter(std::nullopt);
    }
}

void HistoryView::updateContent()
{
    const bool empty = rows_->rowCount() == 0;
    table_->setVisible(!empty);
    emptyNote_->setVisible(empty);
    // hasEntries() looks at the uploads before filtering, which tells an empty history from a
    // filter that matches nothing.
    emptyNote_->setText(rows_->hasEntries() ? tr("No uploads match the filter.") : tr("No uploads yet."));
    if (!empty) {
        table_->resizeColumnsToContents();
        // A long machine or file name is shortened in its middle rather than pushing the outcome
        // out of sight.
        const int widest = table_->fontMetrics().averageCharWidth() * 32;
        // The columns have just been fitted to their contents, so this only narrows them. With an
        // average character 7 pixels wide the limit is 224: a column of 300 shrinks to 224, one of
        // 120 stays.
        for (const int column : {HistoryTableModel::machineColumn, HistoryTableModel::fileColumn}) {
            table_->setColumnWidth(column, std::min(table_->columnWidth(column), widest));
        }
    }
    // A model reset clears the selection without a selectionChanged signal, so the button must be
    // brought up to date here.
    updateSendAgain();
}

void HistoryView::updateSendAgain()
{
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    const bool chosen = selected.size() == 1;
    // Looked at once per choice of a row: the file may have gone since the upload.
    const bool fileThere = chosen && QFileInfo(rows_->entryAt(selected.front().row()).upload.filePath).isFile();
    // fileThere already implies that exactly one row is chosen.
    sendAgain_->setEnabled(fileThere && !model_.isUploading());
    // A running upload is named first as the reason, even when the file is missing too.
    if (model_.isUploading()) {
        sendAgain_->setToolTip(uploadLockText());
    } else if (chosen && !fileThere) {
        sendAgain_->setToolTip(tr("The file is no longer there."));
    } else {
        sendAgain_->setToolTip(QString());
    }
}

void HistoryView::sendAgain()
{
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    // Activating a table row also leads here and does not pass through the button, so the button's
    // state is checked to apply the same conditions.
    if (selected.size() != 1 || !sendAgain_->isEnabled()) {
        return;
    }
    // A copy, so the record stays whole even if the rows are reloaded during the calls below.
    const UploadRecord upload = rows_->entryAt(selected.front().row()).upload;
    // The sheet opens over the main window.
    if (QWidget* main = parentWidget()) {
        main->window()->raise();
        main->window()->activateWindow();
    }
    // Reached without a parent as well; then no other window is raised first.
    model_.sendAgain(upload.filePath, upload.machineID);
}

} // namespace quorvel
