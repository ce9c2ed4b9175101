/*
 * Shows what a job file holds: its toolpath picture over a grid of facts and warnings, or one line
 * saying why there are no facts. JobPreview looks up the file's inspection in the model and hides
 * itself when there is none; otherwise it feeds the picture and passes the entry to
 * JobSummaryView::display. The widgets are built once in the constructors, and later calls change
 * their text and visibility; only the warning lines are made anew. Nothing here listens to the
 * model, so a change shows once refresh is called.
 */
#include "ui/JobSummaryView.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "gcode/JobSummaryText.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"
#include "ui/ToolpathPicture.h"
#include "ui/WarningLine.h"
#include "ui/WrappingLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

const QString emDash = QStringLiteral("\u2014");

} // namespace

JobSummaryView::JobSummaryView(const QColor& background, QWidget* parent)
    : QWidget(parent), warningInk_(Palette::readable(Palette::orange(), {background}))
{
    setObjectName(QStringLiteral("jobSummary"));
    const QColor labelInk = Palette::readable(Palette::secondary(), {background});

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    state_ = makeWrappingLabel({}, TextStyle::body, labelInk);
    state_->setObjectName(QStringLiteral("jobSummaryState"));
    stack->addWidget(state_);

    facts_ = new QWidget;
    auto* grid = new QGridLayout(facts_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(6);
    // rowCount grows as cells are added, so each call lands below the row before it. Both cells
    // are returned because the comment row needs its label later; the other rows keep just the
    // value.
    const auto addRow = [&](const QString& label, const char* objectName) {
        const int row = grid->rowCount();
        QLabel* labelCell = makeLabel(label, TextStyle::body, labelInk);
        grid->addWidget(labelCell, row, 0, Qt::AlignLeft | Qt::AlignTop);
        WrappingLabel* value = makeWrappingLabel({}, TextStyle::body);
        value->setObjectName(QString::fromLatin1(objectName));
        labelCell->setBuddy(value);
        grid->addWidget(value, row, 1);
        return std::pair{labelCell, value};
    };
    units_ = addRow(tr("Units"), "summaryUnits").second;
    extents_ = addRow(tr("Cutting extents"), "summaryExtents").second;
    lowestZ_ = addRow(tr("Lowest Z"), "summaryLowestZ").second;
    tools_ = addRow(tr("Tools"), "summaryTools").second;
    time_ = addRow(tr("Estimated time"), "summaryTime").second;
    // The one row that can be hidden, so its label is kept along with its value.
    std::tie(commentLabel_, comment_) = addRow(tr("Comment"), "summaryComment");
    grid->setColumnStretch(1, 1);
    stack->addWidget(facts_);

    warnings_ = new QWidget;
    warnings_->setObjectName(QStringLiteral("summaryWarnings"));
    auto* warningLines = new QVBoxLayout(warnings_);
    warningLines->setContentsMargins(0, 0, 0, 0);
    warningLines->setSpacing(4);
    stack->addWidget(warnings_);
}

void JobSummaryView::display(const JobFile& file, const JobInspections::Entry* entry, double rapidMillimetresPerMinute)
{
    // Null in three cases: no entry, a file still being read or unreadable, and a file that was
    // read but is not G-code. In the last two the state line takes the place of the facts.
    const JobSummary* summary = entry != nullptr && entry->state == JobInspections::State::ready
        ? (entry->inspection.summary ? &*entry->inspection.summary : nullptr)
        : nullptr;
    const QLocale locale;
    // Done before the early returns below, so that the warnings of the file shown before do not
    // stay under a state line.
    showWarnings(summary != nullptr ? JobSummaryText::warnings(summary->warnings, locale) : QStringList());
    facts_->setVisible(summary != nullptr);
    state_->setVisible(entry != nullptr && summary == nullptr);
    if (entry == nullptr) {
        return;
    }
    switch (entry->state) {
    case JobInspections::State::reading:
        state_->setText(tr("Reading the file\u2026"));
        return;
    case JobInspections::State::unreadable:
        state_->setText(AppModel::fileErrorText(file.fileName(), entry->error));
        return;
    case JobInspections::State::ready:
        break;
    }
    if (summary == nullptr) {
        state_->setText(tr("Not G-code: %1.").arg(JobSummaryText::notGcodeReason(entry->inspection.notGcodeReason)));
        return;
    }

    units_->setText(JobSummaryText::unitsTitle(summary->units));
    extents_->setText(JobSummaryText::extents(summary->cutting, summary->units, locale));
    // A job may have no lowest Z; a dash then fills the row instead of a misleading zero.
    lowestZ_->setText(summary->lowestZ ? JobSummaryText::length(*summary->lowestZ, summary->units, locale) : emDash);
    tools_->setText(JobSummaryText::tools(summary->tools));
    // The estimate depends on the rapid rate passed in, so it is worked out again on each display.
    time_->setText(JobSummaryText::duration(summary->estimatedSeconds(rapidMillimetresPerMinute), locale));
    const bool commented = !summary->firstComments.isEmpty();
    commentLabel_->setVisible(commented);
    comment_->setVisible(commented);
    comment_->setText(commented ? inertText(summary->firstComments.constFirst()) : QString());
}

void JobSummaryView::showWarnings(const QStringList& lines)
{
    // Made again only when they change: the sheet refreshes on every move of the model.
    if (lines != shownWarnings_) {
        // takeAt hands over the item, and deleting a layout item does not delete its widget, so
        // both are deleted here.
        while (QLayoutItem* item = warnings_->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& line : lines) {
            warnings_->layout()->addWidget(makeWarningLine(QStringLiteral("summaryWarning"), line, warningInk_));
        }
        shownWarnings_ = lines;
    }
    // Outside the comparison on purpose: on the first call an empty list equals the empty
    // shownWarnings_, and the empty box must still be hidden.
    warnings_->setVisible(!lines.isEmpty());
}

JobPreview::JobPreview(const AppModel& model, const QColor& background, QWidget* parent)
    : SheetList(parent), model_(model)
{
    setObjectName(QStringLiteral("jobPreview"));
    picture_ = new ToolpathPicture;
    addRow(picture_);
    summary_ = new JobSummaryView(background);
    addRow(summary_);
    refresh();
}

// The smaller of the full content height and the chosen least height. With a least height of 120,
// content 80 high asks for 80 and content 400 high asks for 120 and scrolls.
QSize JobPreview::minimumSizeHint() const
{
    // A sheet held by the screen keeps its names and paths whole before this.
    const int least
        = keepsPictureRoom_ ? picture_->minimumSizeHint().height() : verticalScrollBar()->minimumSizeHint().height();
    return {SheetList::minimumSizeHint().width(), std::min(heightForWidth(width()), least)};
}

void JobPreview::setKeepsPictureRoom(bool keeps)
{
    keepsPictureRoom_ = keeps;
    updateGeometry();
}

void JobPreview::setFile(const std::optional<JobFile>& file)
{
    file_ = file;
    refresh();
}

void JobPreview::refresh()
{
    // The entry is looked up on every refresh and not kept, so no pointer into the model's
    // inspections outlives this call.
    const JobInspections::Entry* entry = file_ ? model_.inspections().entry(*file_) : nullptr;
    setVisible(entry != nullptr);
    if (entry == nullptr) {
        return;
    }
    const bool drawn = entry->state == JobInspections::State::ready && entry->inspection.isGcode();
    picture_->setVisible(drawn);
    if (drawn) {
        // Reading the units relies on isGcode being true only for an inspection that has a
        // summary.
        picture_->setSketch(entry->inspection.sketch, entry->inspection.summary->units);
    }
    summary_->display(*file_, entry, model_.rapidMillimetresPerMinute());
    // Comes last, when the picture and the summary have their new content and visibility.
    rowsChanged();
}

} // namespace quorvel
