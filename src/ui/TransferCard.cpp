#include "ui/TransferCard.h"

#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"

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
    : CardBox(QStringLiteral("Transfer"), QStringLiteral("arrow.up.circle"), parent), model_(model)
{
    setObjectName(QStringLiteral("transferCard"));
    content().setSpacing(12);

    auto* heading = new QHBoxLayout;
    title_ = makeLabel({}, TextStyle::headline);
    title_->setObjectName(QStringLiteral("transferTitle"));
    heading->addWidget(title_);
    heading->addStretch();
    percent_ = makeLabel({}, TextStyle::body);
    percent_->setObjectName(QStringLiteral("transferPercent"));
    useTabularDigits(*percent_);
    heading->addWidget(percent_);
    content().addLayout(heading);

    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("transferBar"));
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    content().addWidget(bar_);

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
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancelUploadButton"));
    Palette::setTextColor(*cancel_, Palette::red());
    QPalette cancelPalette = cancel_->palette();
    cancelPalette.setColor(QPalette::ButtonText, Palette::red());
    cancel_->setPalette(cancelPalette);
    connect(cancel_, &QPushButton::clicked, &model_, &AppModel::cancelUpload);
    footer->addWidget(cancel_);
    content().addLayout(footer);

    connect(&model_, &AppModel::progressChanged, this, &TransferCard::refresh);
    connect(&model_, &AppModel::isUploadingChanged, this, &TransferCard::refresh);
    refresh();
}

QString TransferCard::phaseTitle(TransferProgress::Phase phase)
{
    if (phase == TransferProgress::Phase::completed) {
        return QStringLiteral("Upload complete");
    }
    if (phase == TransferProgress::Phase::verifying) {
        return QStringLiteral("Verifying on the machine…");
    }
    QString text = phaseText(phase);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

void TransferCard::refresh()
{
    const std::optional<TransferProgress>& progress = model_.progress();
    cancel_->setVisible(model_.isUploading());
    if (!progress) {
        return;
    }
    const double fraction = progress->fraction();
    title_->setText(phaseTitle(progress->phase));
    percent_->setText(DisplayFormat::percentage(fraction));
    bar_->setValue(qRound(fraction * barSteps));
    QPalette barPalette = bar_->palette();
    barPalette.setColor(QPalette::Highlight,
        progress->phase == TransferProgress::Phase::completed ? Palette::green() : Palette::accent());
    bar_->setPalette(barPalette);
    amounts_->setText(DisplayFormat::byteCount(progress->bytesSent) + QStringLiteral(" of ")
        + DisplayFormat::byteCount(progress->totalBytes));
    const bool showRate = progress->bytesPerSecond > 0;
    rate_->setVisible(showRate);
    if (showRate) {
        rate_->setText(
            DisplayFormat::byteCount(static_cast<qint64>(std::trunc(progress->bytesPerSecond))) + QStringLiteral("/s"));
    }
}

} // namespace quorvel
