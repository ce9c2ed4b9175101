/*
 * Holds the progress widgets that the transfer card and its machine rows share, and the row for
 * one machine's transfer. ProgressWidgets::make() creates the labels and the bar without a parent;
 * the caller puts title, percentage and bar into its own layout and takes the other two from
 * makeFooter(). After that show() writes one progress value into all five. A TransferRow listens
 * to no model signal itself: the card calls its refresh(), which looks up the transfer by index
 * and adapts its progress and title to how it ended.
 */
#include "ui/TransferRow.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"
#include "ui/TransferCard.h"
#include "ui/WrappingLabel.h"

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

// The bar counts in thousandths, finer than whole percent, so that it moves smoothly on a large
// file.
constexpr int barSteps = 1000;

// Digits of equal width, so that the numbers do not jitter while they count up. The desktop fonts
// draw digits at equal widths already; a font without them would fall back to the fixed font.
void useTabularDigits(QLabel& label)
{
    // The widths of "1" and "0" stand for all the digits, as "1" is usually the narrow one in a
    // proportional font. The fixed font takes over the label's point size, since the system's
    // fixed font comes with its own.
    const QFontMetrics metrics(label.font());
    if (metrics.horizontalAdvance(QLatin1Char('1')) != metrics.horizontalAdvance(QLatin1Char('0'))) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(label.font().pointSizeF());
        label.setFont(fixed);
    }
}

} // namespace

// The red is adjusted to be readable on the application's button colour. The palette is read again
// after setTextColor(), so that the change of the ButtonText role builds on the button's present
// palette.
void makeDestructive(QPushButton& button)
{
    const QColor destructive = Palette::readable(Palette::red(), {QApplication::palette().color(QPalette::Button)});
    Palette::setTextColor(button, destructive);
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, destructive);
    button.setPalette(palette);
}

// The returned struct holds plain pointers, and copying it copies no widget. The widgets belong to
// nobody until they are in a layout that has a parent widget, so a caller must place all five.
ProgressWidgets ProgressWidgets::make(const QString& prefix)
{
    ProgressWidgets widgets;
    widgets.title = makeLabel({}, TextStyle::headline);
    widgets.title->setObjectName(prefix + QStringLiteral("Title"));
    widgets.percent = makeLabel({}, TextStyle::body);
    widgets.percent->setObjectName(prefix + QStringLiteral("Percent"));
    useTabularDigits(*widgets.percent);
    widgets.bar = new QProgressBar;
    widgets.bar->setObjectName(prefix + QStringLiteral("Bar"));
    widgets.bar->setRange(0, barSteps);
    // The percentage has a label of its own, so the bar draws no text.
    widgets.bar->setTextVisible(false);
    widgets.bar->setFixedHeight(8);
    widgets.amounts = makeLabel({}, TextStyle::callout, Palette::secondary());
    widgets.amounts->setObjectName(prefix + QStringLiteral("Amounts"));
    useTabularDigits(*widgets.amounts);
    widgets.rate = makeLabel({}, TextStyle::callout, Palette::secondary());
    widgets.rate->setObjectName(prefix + QStringLiteral("Rate"));
    useTabularDigits(*widgets.rate);
    return widgets;
}

// All parts are set on every call, so nothing lingers from an earlier state: a bar that was red
// after a failure gets the accent colour again with the next upload. A fraction of 0.4166 puts the
// bar at 417 of 1000 steps. The texts name TransferCard as their translation context because this
// struct has no tr() of its own.
void ProgressWidgets::show(const TransferProgress& progress, const QString& titleText, bool failed, bool showRate) const
{
    const double fraction = progress.fraction();
    title->setText(titleText);
    percent->setText(DisplayFormat::percentage(fraction));
    bar->setValue(qRound(fraction * barSteps));
    QColor barColor = Palette::accent();
    if (failed) {
        barColor = Palette::red();
    } else if (progress.phase == TransferProgress::Phase::completed) {
        barColor = Palette::green();
    }
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Highlight, barColor);
    bar->setPalette(barPalette);

    //: Bytes sent of the file's size, such as "20 kB of 48 kB".
    amounts->setText(
        QCoreApplication::translate("quorvel::TransferCard", "%1 of %2")
            .arg(DisplayFormat::byteCount(progress.bytesSent), DisplayFormat::byteCount(progress.totalBytes)));
    // The rate's text is left alone while hidden. When shown, the fraction of a byte is cut off:
    // 1999.7 bytes per second are formatted as 1999.
    rate->setVisible(showRate);
    if (showRate) {
        //: A transfer rate: an amount of bytes per second.
        rate->setText(QCoreApplication::translate("quorvel::TransferCard", "%1/s")
                          .arg(DisplayFormat::byteCount(static_cast<qint64>(std::trunc(progress.bytesPerSecond)))));
    }
}

// Makes a new layout on each call but adds the same two labels, so call it once for each set of
// widgets. The caller must add the layout to its own, which then owns it.
QHBoxLayout* ProgressWidgets::makeFooter() const
{
    auto* footer = new QHBoxLayout;
    footer->addWidget(amounts);
    footer->addStretch();
    footer->addWidget(rate);
    return footer;
}

// The index is fixed for the row's life; the card makes new rows when the number of transfers
// changes. The row fills itself at the end, so it is complete as soon as it exists.
TransferRow::TransferRow(AppModel& model, qsizetype index, QWidget* parent)
    : QWidget(parent), model_(model), index_(index)
{
    setObjectName(QStringLiteral("machineTransferRow"));
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    progress_ = ProgressWidgets::make(QStringLiteral("machineTransfer"));
    progress_.bar->setAccessibleName(tr("Upload progress"));

    auto* heading = new QHBoxLayout;
    machine_ = makeElidedLabel({}, TextStyle::headline);
    machine_->setObjectName(QStringLiteral("machineTransferName"));
    // The name takes all the spare width, and the phase, position and percentage follow at the
    // trailing end.
    heading->addWidget(machine_, 1);
    // make() gives the title the headline font; here the machine's name is the headline, so the
    // phase steps back to body text.
    progress_.title->setFont(fontFor(TextStyle::body));
    heading->addWidget(progress_.title);
    position_ = makeLabel({}, TextStyle::body, Palette::secondary());
    position_->setObjectName(QStringLiteral("machineTransferPosition"));
    heading->addWidget(position_);
    heading->addSpacing(8);
    heading->addWidget(progress_.percent);
    lines->addLayout(heading);
    lines->addWidget(progress_.bar);

    QHBoxLayout* footer = progress_.makeFooter();
    cancel_ = new QPushButton(tr("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancelMachineButton"));
    makeDestructive(*cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelTransfer(index_); });
    footer->addWidget(cancel_);
    lines->addLayout(footer);

    account_
        = makeWrappingLabel({}, TextStyle::callout, Palette::readable(Palette::red(), {Palette::cardBackground()}));
    account_->setObjectName(QStringLiteral("machineTransferAccount"));
    lines->addWidget(account_);
    refresh();
}

// Starts from the transfer's last progress value, or from "preparing" at 0 bytes when none has
// come, and then lets the way the transfer ended override it.
void TransferRow::refresh()
{
    // The model may hold fewer transfers by now than when the row was made; the row then keeps its
    // last content instead of reading past the end.
    if (index_ >= model_.transferCount()) {
        return;
    }
    const MachineTransfer& transfer = model_.transfer(index_);
    const UploadBatch& batch = transfer.batch;
    machine_->setFullText(inertText(batch.machine().name));
    position_->setVisible(!batch.isSingle());
    if (!batch.isSingle()) {
        // Positions count from 0, so position 1 in a batch of 5 reads "File 2 of 5".
        position_->setText(TransferCard::tr("File %1 of %2").arg(batch.position() + 1).arg(batch.count()));
    }
    TransferProgress progress
        = transfer.progress.value_or(TransferProgress{TransferProgress::Phase::preparing, 0, batch.current().size, 0});
    if (transfer.end == MachineTransfer::End::arrived) {
        // The machine has every file, whether or not the last one's final value came.
        progress = TransferProgress{TransferProgress::Phase::completed, batch.current().size, batch.current().size, 0};
    }
    // A failed or cancelled transfer changes only the title, and for a failure the bar's colour.
    // Percentage and amounts stay at the last value, which shows how far the file got.
    QString title = TransferCard::phaseTitle(progress.phase);
    if (transfer.end == MachineTransfer::End::failed) {
        title = TransferCard::tr("Upload failed");
    } else if (transfer.end == MachineTransfer::End::cancelled) {
        title = TransferCard::phaseTitle(TransferProgress::Phase::cancelled);
    }
    const bool failed = transfer.end == MachineTransfer::End::failed;
    progress_.show(progress, title, failed, transfer.isRunning() && progress.bytesPerSecond > 0);
    cancel_->setVisible(transfer.isRunning());
    account_->setText(transfer.account.value_or(QString()));
    account_->setVisible(transfer.account.has_value());
}

} // namespace quorvel
