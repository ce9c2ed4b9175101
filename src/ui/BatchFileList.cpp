/*
 * Builds one row of labels for each file of a batch and keeps one of those rows selected. A row
 * knows nothing of the list: a click, a gained focus or an arrow key calls back into it, and an
 * arrow key moves just the focus, whose arrival then makes the selection. The row, summary and
 * warning lists run parallel to the list of files, so one index serves all four. The summary line
 * and the duplicate warning can change while the list is open, so refresh() fills them in and has
 * to run again when the model's knowledge changes.
 */
#include "ui/BatchFileList.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "core/JobInspections.h"
#include "gcode/JobSummaryText.h"
#include "ui/DisplayFormat.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"
#include "ui/WarningLine.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace quorvel {

// One file of the list: selected by a click or by the focus, the arrow keys step to its
// neighbours.
class BatchFileRow final : public QWidget {
public:
    // Both callbacks are called without a test, so neither may be empty: an empty std::function
    // throws when it is called.
    BatchFileRow(std::function<void()> chosen, std::function<void(int)> step)
        : chosen_(std::move(chosen)), step_(std::move(step))
    {
        setObjectName(QStringLiteral("batchFileRow"));
        // selected_ is false already, so this call does no more than replace QWidget's default of
        // no focus with click focus.
        setSelected(false);
    }

    void setSelected(bool selected)
    {
        // One stop for Tab, the selected row; the arrow keys reach the others.
        setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
        if (selected != selected_) {
            selected_ = selected;
            update();
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Qt normally gives the row the focus before it delivers the press, so the row is often
        // selected by now; select() then returns early and the signal goes out once.
        chosen_();
        QWidget::mousePressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // Turns Tab and the arrow keys into a selection, since both merely bring the focus here.
        chosen_();
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            // Returning without the base call leaves the key accepted, so it does not travel on to
            // the enclosing widgets, even at the first or last row where no step is made.
            step_(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tint goes down first so that the focus ring lies over it. A selected row without the
        // focus shows the tint alone.
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::withOpacity(palette().color(QPalette::Highlight), 0.12));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (hasFocus()) {
            drawFocusRing(painter, QRectF(rect()), 8);
        }
    }

private:
    std::function<void()> chosen_;
    std::function<void(int)> step_;
    bool selected_ = false;
};

BatchFileList::BatchFileList(AppModel& model, const QList<JobFile>& files, QWidget* parent)
    : SheetList(parent), model_(model), files_(files)
{
    setObjectName(QStringLiteral("batchFileList"));

    const QFont monospaced = monospacedFont(TextStyle::callout);
    const QColor warningInk = Palette::readable(Palette::orange());
    // Each pass adds one entry to each parallel list, so the index captured by the callbacks stays
    // the right one for all of them.
    for (qsizetype index = 0; index < files_.size(); ++index) {
        const JobFile& file = files_.at(index);
        auto* row = new BatchFileRow([this, index] { select(index); },
            [this, index](int step) {
                // With three rows, Down on row 2 gives 3 and Up on row 0 gives -1: both are out of
                // range and the focus stays where it is.
                const qsizetype next = index + step;
                if (next >= 0 && next < rows_.size()) {
                    rows_.at(next)->setFocus(Qt::OtherFocusReason);
                }
            });
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(8, 6, 8, 6);
        lines->setSpacing(2);

        auto* top = new QHBoxLayout;
        WrappingLabel* name = makeWrappingLabel(inertText(file.fileName()), TextStyle::body);
        name->setObjectName(QStringLiteral("batchFileName"));
        name->setFont(fontFor(TextStyle::body, QFont::Medium));
        // Qt shows a tooltip that looks like markup as rich text; the conversion escapes the id so
        // that it reads as it is.
        name->setToolTip(Qt::convertFromPlainText(file.id()));
        top->addWidget(name, 1);
        QLabel* size = makeLabel(DisplayFormat::byteCount(file.size), TextStyle::body, Palette::secondary());
        size->setObjectName(QStringLiteral("batchFileSize"));
        top->addWidget(size, 0, Qt::AlignTop);
        lines->addLayout(top);

        WrappingLabel* remote
            = makeWrappingLabel(inertText(AppModel::remotePath(file)), TextStyle::callout, Palette::secondary());
        remote->setObjectName(QStringLiteral("batchRemotePath"));
        remote->setFont(monospaced);
        lines->addWidget(remote);

        QLabel* summary = makeLabel({}, TextStyle::callout, Palette::secondary());
        summary->setObjectName(QStringLiteral("batchFileSummary"));
        summary->setWordWrap(true);
        lines->addWidget(summary);

        // The wording is settled here by the number of destinations, two giving "one of these
        // machines"; refresh() just shows or hides the line.
        QWidget* warning = makeWarningLine(QStringLiteral("batchDuplicateWarning"),
            model_.destinations().size() > 1 ? tr("Uploaded to one of these machines in the last 24 hours")
                                             : tr("Uploaded to this machine in the last 24 hours"),
            warningInk);
        lines->addWidget(warning);

        addRow(row);
        rows_.append(row);
        summaries_.append(summary);
        warnings_.append(warning);
    }
    if (!rows_.isEmpty()) {
        // Matches selected_, which starts at 0. The row is marked directly because select(0) would
        // return early, so this first selection emits no signal.
        rows_.constFirst()->setSelected(true);
    }
    refresh();
}

std::optional<JobFile> BatchFileList::selectedFile() const
{
    // With an empty batch selected_ is still 0, and 0 >= 0 leads to nullopt.
    if (selected_ < 0 || selected_ >= files_.size()) {
        return std::nullopt;
    }
    return files_.at(selected_);
}

void BatchFileList::select(qsizetype index)
{
    // The range check also turns away every index of an empty list, so the row looked up by
    // selected_ below exists.
    if (index < 0 || index >= rows_.size() || index == selected_) {
        return;
    }
    rows_.at(selected_)->setSelected(false);
    selected_ = index;
    rows_.at(index)->setSelected(true);
    ensureWidgetVisible(rows_.at(index), 0, 0);
    // Sent last, so a receiver that calls selectedFile() gets the new file.
    emit selectionChanged();
}

QString BatchFileList::summaryLine(const JobFile& file) const
{
    const JobInspections::Entry* entry = model_.inspections().entry(file);
    // The empty line tells refresh() to hide the label.
    if (entry == nullptr) {
        return {};
    }
    switch (entry->state) {
    case JobInspections::State::reading:
        return tr("Reading the file\u2026");
    case JobInspections::State::unreadable:
        return tr("Could not read the file");
    case JobInspections::State::ready:
        break;
    }
    // A file in the ready state may still have no summary; the dereference below depends on this
    // return.
    if (!entry->inspection.summary) {
        return tr("Not G-code");
    }
    const JobSummary& summary = *entry->inspection.summary;
    const QLocale locale;
    // Zero and one have wordings of their own below; a count of 3 goes through %n and reads "3
    // warnings".
    const auto warnings = int(JobSummaryText::warnings(summary.warnings, locale).size());
    //: A file's units, its estimated time and how many warnings it has, such as "mm · 12 min · 2 warnings".
    return tr("%1 \u00B7 %2 \u00B7 %3")
        .arg(JobSummaryText::unitsName(summary.units),
            JobSummaryText::duration(summary.estimatedSeconds(model_.rapidMillimetresPerMinute()), locale),
            warnings == 0       ? tr("no warnings")
                : warnings == 1 ? tr("1 warning")
                                : tr("%n warnings", nullptr, warnings));
}

void BatchFileList::refresh()
{
    for (qsizetype index = 0; index < files_.size(); ++index) {
        const JobFile& file = files_.at(index);
        warnings_.at(index)->setVisible(model_.isRecentDuplicate(file));
        const QString line = summaryLine(file);
        summaries_.at(index)->setText(line);
        summaries_.at(index)->setVisible(!line.isEmpty());
        rows_.at(index)->setAccessibleName(
            line.isEmpty() ? file.fileName() : file.fileName() + QStringLiteral(", ") + line);
    }
    // Comes after the loop, once each label has its text and is shown or hidden, because those
    // changes alter the heights of the rows.
    rowsChanged();
}

} // namespace quorvel
