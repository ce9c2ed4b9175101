/*
 * Builds the card's lines once, then fills, shows and hides them from the model's state. The
 * model's signals lead to refresh(), which reads that state anew each time, so their order does
 * not matter. A new progress value or a change of the uploading state passes through
 * progressArrived() first, which clears stalled_ and restarts the stall timer. When the timer runs
 * out it sets stalled_, and refresh() turns that into the waiting title. With more than one
 * transfer the single lines are hidden and a TransferRow for each transfer takes their place.
 */
#include "ui/TransferCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"
#include "ui/TransferRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace quorvel {

TransferCard::TransferCard(AppModel& model, QWidget* parent)
    : CardBox(tr("Transfer"), QStringLiteral("arrow.up.circle"), parent), model_(model)
{
    setObjectName(QStringLiteral("transferCard"));
    content().setSpacing(12);

    // Labels here start empty: the refresh() at the end of the constructor gives them their first
    // text and decides which of them show.
    subject_ = makeElidedLabel({}, TextStyle::callout, Palette::secondary());
    subject_->setObjectName(QStringLiteral("transferSubject"));
    content().addWidget(subject_);

    progress_ = ProgressWidgets::make(QStringLiteral("transfer"));
    progress_.bar->setAccessibleName(tr("Upload progress"));
    auto* heading = new QHBoxLayout;
    heading->addWidget(progress_.title);
    position_ = makeLabel({}, TextStyle::body, Palette::secondary());
    position_->setObjectName(QStringLiteral("transferPosition"));
    heading->addSpacing(8);
    heading->addWidget(position_);
    heading->addStretch();
    heading->addWidget(progress_.percent);
    content().addLayout(heading);
    content().addWidget(progress_.bar);

    failure_ = makeLabel({}, TextStyle::callout, Palette::readable(Palette::red(), {Palette::cardBackground()}));
    failure_->setObjectName(QStringLiteral("transferFailure"));
    failure_->setWordWrap(true);
    content().addWidget(failure_);

    // Several machines: a row each, in place of the one transfer's lines above.
    machineRows_ = new QWidget;
    machineRows_->setObjectName(QStringLiteral("machineTransferRows"));
    auto* rows = new QVBoxLayout(machineRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);
    content().addWidget(machineRows_);

    // The footer already holds the amounts, a stretch and the rate, so the buttons added here stay
    // at the trailing end even when both labels are hidden.
    QHBoxLayout* footer = progress_.makeFooter();
    sendRest_ = new QPushButton(tr("Send the Rest"));
    sendRest_->setObjectName(QStringLiteral("sendRestButton"));
    connect(sendRest_, &QPushButton::clicked, &model_, &AppModel::sendRest);
    footer->addWidget(sendRest_);
    cancel_ = new QPushButton(tr("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancelUploadButton"));
    makeDestructive(*cancel_);
    // This stops the whole upload, while the button in a machine's row cancels that row's transfer
    // alone.
    connect(cancel_, &QPushButton::clicked, &model_, &AppModel::cancelUpload);
    footer->addWidget(cancel_);
    content().addLayout(footer);

    note_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    note_->setObjectName(QStringLiteral("transferNote"));
    note_->setWordWrap(true);
    content().addWidget(note_);

    // Single shot, because one timeout is enough: stalled_ stays set until progressArrived()
    // clears it. The timeout calls refresh() directly, since progressArrived() would clear the
    // flag again at once.
    stall_.setSingleShot(true);
    stall_.setInterval(defaultStallTimeout);
    connect(&stall_, &QTimer::timeout, this, [this] {
        stalled_ = true;
        refresh();
    });
    connect(&model_, &AppModel::progressChanged, this, &TransferCard::progressArrived);
    // The change of state goes to progressArrived() too, so that the timer is armed from the start
    // of an upload, before any value has come, and stopped at its end.
    connect(&model_, &AppModel::isUploadingChanged, this, &TransferCard::progressArrived);
    connect(&model_, &AppModel::uploadFailureChanged, this, &TransferCard::refresh);
    connect(&model_, &AppModel::transferSubjectChanged, this, &TransferCard::refresh);
    connect(&model_, &AppModel::transferNoteChanged, this, &TransferCard::refresh);
    connect(&model_, &AppModel::transfersChanged, this, &TransferCard::refresh);
    // Comes last because refresh() touches all the widgets made above.
    refresh();
}

// Static, so that TransferRow uses the same words. The switch has no default label, which lets a
// compiler point out a phase added later; cancelled leaves the switch and takes the return at the
// end.
QString TransferCard::phaseTitle(TransferProgress::Phase phase)
{
    // The window's own words: phaseText() is the command line's and the log's.
    switch (phase) {
    case TransferProgress::Phase::preparing:
        return tr("Preparing");
    case TransferProgress::Phase::uploading:
        return tr("Uploading");
    case TransferProgress::Phase::verifying:
        return tr("Verifying on the machine…");
    case TransferProgress::Phase::completed:
        return tr("Upload complete");
    case TransferProgress::Phase::cancelled:
        break;
    }
    return tr("Cancelled");
}

void TransferCard::setStallTimeout(std::chrono::milliseconds timeout)
{
    stall_.setInterval(timeout);
}

// Starting a running QTimer begins its interval again. With the default of 2000 ms and values at 0
// and 1500 ms, the card counts as waiting at 3500 ms, not at 2000.
void TransferCard::progressArrived()
{
    stalled_ = false;
    if (model_.isUploading()) {
        stall_.start();
    } else {
        stall_.stop();
    }
    refresh();
}

// Rows are rebuilt only when their number changes; otherwise the same rows are filled again, each
// finding its transfer by index. A single transfer counts as 0 rows, because the card's own lines
// show it.
void TransferCard::showMachineRows()
{
    const qsizetype count = model_.transferCount() > 1 ? model_.transferCount() : 0;
    if (rows_.size() != count) {
        // A row may be dropped while a click on its own button is still being handled, so it is
        // deleted later, from the event loop. Until then it is hidden, so that old and new rows do
        // not show together.
        for (TransferRow* row : rows_) {
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        for (qsizetype index = 0; index < count; ++index) {
            auto* row = new TransferRow(model_, index);
            machineRows_->layout()->addWidget(row);
            rows_.append(row);
        }
    }
    for (TransferRow* row : rows_) {
        row->refresh();
    }
    machineRows_->setVisible(count > 0);
}

// The machine rows come first, because whether rows_ is empty decides everything below. The arg()
// call with two names fills both places in one pass, so a file name that contains "%2" stays as it
// is.
void TransferCard::refresh()
{
    showMachineRows();
    const bool several = !rows_.isEmpty();
    const std::optional<JobFile>& file = model_.transferFile();
    const std::optional<Machine>& machine = model_.transferMachine();
    if (several) {
        // The first transfer's batch speaks for the whole upload: one file is named, while 3 files
        // for 2 machines read "3 files to 2 machines".
        const qsizetype files = model_.transfer(0).batch.count();
        //: The transfer card's subject with several machines: a job file's name or a number of files, then how many
        //: machines.
        subject_->setFullText(tr("%1 to %n machines", nullptr, static_cast<int>(model_.transferCount()))
                                  .arg(files == 1 ? inertText(model_.transfer(0).batch.current().fileName())
                                                  : tr("%n files", nullptr, static_cast<int>(files))));
    } else if (file && machine) {
        //: The transfer card's subject: a job file's name, then the machine's name.
        subject_->setFullText(tr("%1 to %2").arg(inertText(file->fileName()), inertText(machine->name)));
    }
    subject_->setVisible(several || (file && machine));
    const qsizetype count = model_.transferFileCount();
    position_->setVisible(!several && count > 1);
    if (count > 1) {
        position_->setText(tr("File %1 of %2").arg(model_.transferFileNumber()).arg(count));
    }
    note_->setText(model_.transferNote().value_or(QString()));
    note_->setVisible(model_.transferNote().has_value());
    cancel_->setVisible(model_.isUploading());
    cancel_->setText(several ? tr("Cancel All") : tr("Cancel"));
    // The rest can be sent only where there was more than one file or more than one machine.
    const bool batch = several || count > 1;
    sendRest_->setVisible(batch && model_.hasRest());

    // One machine's lines give way to a row per machine.
    for (QWidget* single :
        std::initializer_list<QWidget*>{progress_.title, progress_.percent, progress_.bar, progress_.amounts}) {
        single->setVisible(!several);
    }
    // A reason kept in the model does not count as a failure while an upload runs.
    const bool failed = !model_.isUploading() && model_.uploadFailure().has_value();
    failure_->setText(model_.uploadFailure().value_or(QString()));
    failure_->setVisible(failed && !several);
    // The rate is missing from the list above because show() decides on it for a single transfer.
    // With several machines show() is not reached, so it is hidden here.
    if (several) {
        progress_.rate->setVisible(false);
        return;
    }

    // Before the uploader's first value the upload is being prepared: the card shows so at once
    // instead of appearing only when that value comes.
    const qint64 fileSize = file ? file->size : 0;
    const TransferProgress progress
        = model_.progress().value_or(TransferProgress{TransferProgress::Phase::preparing, 0, fileSize, 0});
    // Waiting needs a running upload and failed needs an ended one, so the two titles below cannot
    // compete.
    const bool waiting = model_.isUploading() && stalled_;
    QString title = phaseTitle(progress.phase);
    if (failed) {
        title = tr("Upload failed");
    } else if (waiting) {
        title = tr("Waiting for the machine\u2026");
    }
    // A rate is only true while values keep coming.
    progress_.show(progress, title, failed, progress.bytesPerSecond > 0 && model_.isUploading() && !waiting);
}

} // namespace quorvel
