#include "ui/TransferCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace {

constexpr int barSteps = 1000;

// Digits of equal width, so that the numbers do not jitter while they count up. The desktop fonts
// draw digits at equal widths already; a font without them would fall back to the fixed font.
void useTabularDigits(QLabel& label)
{
    const QFontMetrics metrics(label.font());
    if (metrics.horizontalAdvance(QLatin1Char('1')) != metrics.horizontalAdvance(QLatin1Char('0'))) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(label.font().pointSizeF());
        label.setFont(fixed);
    }
}

} // namespace

TransferCard::TransferCard(AppModel& model, QWidget* parent)
    : CardBox(tr("Transfer"), QStringLiteral("arrow.up.circle"), parent), model_(model)
{
    setObjectName(QStringLiteral("transferCard"));
    content().setSpacing(12);

    subject_ = makeElidedLabel({}, TextStyle::callout, Palette::secondary());
    subject_->setObjectName(QStringLiteral("transferSubject"));
    content().addWidget(subject_);

    auto* heading = new QHBoxLayout;
    title_ = makeLabel({}, TextStyle::headline);
    title_->setObjectName(QStringLiteral("transferTitle"));
    heading->addWidget(title_);
    position_ = makeLabel({}, TextStyle::body, Palette::secondary());
    position_->setObjectName(QStringLiteral("transferPosition"));
    heading->addSpacing(8);
    heading->addWidget(position_);
    heading->addStretch();
    percent_ = makeLabel({}, TextStyle::body);
    percent_->setObjectName(QStringLiteral("transferPercent"));
    useTabularDigits(*percent_);
    heading->addWidget(percent_);
    content().addLayout(heading);

    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("transferBar"));
    bar_->setAccessibleName(tr("Upload progress"));
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    content().addWidget(bar_);

    failure_ = makeLabel({}, TextStyle::callout, Palette::readable(Palette::red(), {Palette::cardBackground()}));
    failure_->setObjectName(QStringLiteral("transferFailure"));
    failure_->setWordWrap(true);
    content().addWidget(failure_);

    auto* footer = new QHBoxLayout;
    amounts_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    amounts_->setObjectName(QStringLiteral("transferAmounts"));
    useTabularDigits(*amounts_);
    footer->addWidget(amounts_);
    footer->addStretch();
    rate_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    rate_->setObjectName(QStringLiteral("transferRate"));
    useTabularDigits(*rate_);
    footer->addWidget(rate_);
    cancel_ = new QPushButton(tr("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancelUploadButton"));
    const QColor destructive = Palette::readable(Palette::red(), {QApplication::palette().color(QPalette::Button)});
    Palette::setTextColor(*cancel_, destructive);
    QPalette cancelPalette = cancel_->palette();
    cancelPalette.setColor(QPalette::ButtonText, destructive);
    cancel_->setPalette(cancelPalette);
    connect(cancel_, &QPushButton::clicked, &model_, &AppModel::cancelUpload);
    footer->addWidget(cancel_);
    content().addLayout(footer);

    note_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    note_->setObjectName(QStringLiteral("transferNote"));
    note_->setWordWrap(true);
    content().addWidget(note_);

    stall_.setSingleShot(true);
    stall_.setInterval(defaultStallTimeout);
    connect(&stall_, &QTimer::timeout, this, [this] {
        stalled_ = true;
        refresh();
    });
    connect(&model_, &AppModel::progressChanged, this, &TransferCard::progressArrived);
    connect(&model_, &AppModel::isUploadingChanged, this, &TransferCard::progressArrived);
    connect(&model_, &AppModel::uploadFailureChanged, this, &TransferCard::refresh);
    connect(&model_, &AppModel::transferSubjectChanged, this, &TransferCard::refresh);
    connect(&model_, &AppModel::transferNoteChanged, this, &TransferCard::refresh);
    refresh();
}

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

void TransferCard::refresh()
{
    const std::optional<JobFile>& file = model_.transferFile();
    const std::optional<Machine>& machine = model_.transferMachine();
    if (file && machine) {
        //: The transfer card's subject: a job file's name, then the machine's name.
        subject_->setFullText(tr("%1 to %2").arg(inertText(file->fileName()), inertText(machine->name)));
    }
    subject_->setVisible(file && machine);
    const qsizetype count = model_.transferFileCount();
    position_->setVisible(count > 1);
    if (count > 1) {
        position_->setText(tr("File %1 of %2").arg(model_.transferFileNumber()).arg(count));
    }
    note_->setText(model_.transferNote().value_or(QString()));
    note_->setVisible(model_.transferNote().has_value());
    cancel_->setVisible(model_.isUploading());

    // Before the uploader's first value the upload is being prepared: the card shows so at once
    // instead of appearing only when that value comes.
    const qint64 fileSize = file ? file->size : 0;
    const TransferProgress progress
        = model_.progress().value_or(TransferProgress{TransferProgress::Phase::preparing, 0, fileSize, 0});
    const bool failed = !model_.isUploading() && model_.uploadFailure().has_value();
    const bool waiting = model_.isUploading() && stalled_;

    const double fraction = progress.fraction();
    if (failed) {
        title_->setText(tr("Upload failed"));
    } else if (waiting) {
        title_->setText(tr("Waiting for the machine\u2026"));
    } else {
        title_->setText(phaseTitle(progress.phase));
    }
    percent_->setText(DisplayFormat::percentage(fraction));
    bar_->setValue(qRound(fraction * barSteps));
    QColor barColor = Palette::accent();
    if (failed) {
        barColor = Palette::red();
    } else if (progress.phase == TransferProgress::Phase::completed) {
        barColor = Palette::green();
    }
    QPalette barPalette = bar_->palette();
    barPalette.setColor(QPalette::Highlight, barColor);
    bar_->setPalette(barPalette);
    failure_->setText(model_.uploadFailure().value_or(QString()));
    failure_->setVisible(failed);

    //: Bytes sent of the file's size, such as "20 kB of 48 kB".
    amounts_->setText(
        tr("%1 of %2")
            .arg(DisplayFormat::byteCount(progress.bytesSent), DisplayFormat::byteCount(progress.totalBytes)));
    // A rate is only true while values keep coming.
    const bool showRate = progress.bytesPerSecond > 0 && model_.isUploading() && !waiting;
    rate_->setVisible(showRate);
    if (showRate) {
        //: A transfer rate: an amount of bytes per second.
        rate_->setText(
            tr("%1/s").arg(DisplayFormat::byteCount(static_cast<qint64>(std::trunc(progress.bytesPerSecond)))));
    }
}

} // namespace quorvel
