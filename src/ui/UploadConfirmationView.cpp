/*
 * Lays out the sheet that asks before an upload and keeps it in step with the model. The
 * constructor decides, from the number of chosen files and machines, whether single rows or lists
 * show them, and that choice holds for the sheet's life. refresh() fills in the values on every
 * relevant signal, shows the duplicate warning, and enables "Upload" only when no upload runs and
 * a duplicate has been confirmed. It ends in fitContent(), which adapts the sheet's size to what
 * it now shows. A click on "Upload" hands the model the state of the tick.
 */
#include "ui/UploadConfirmationView.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/BatchFileList.h"
#include "ui/DestinationList.h"
#include "ui/DisplayFormat.h"
#include "ui/JobSummaryView.h"
#include "ui/Palette.h"
#include "ui/ProminentButton.h"
#include "ui/StatusBadge.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WarningLine.h"
#include "ui/WrappingLabel.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

// Stands in for a value the model does not have, such as the address when no machine is selected.
const QString emDash = QStringLiteral("\u2014");

// A rounded panel filled with a translucent colour.
class TintedPanel final : public QWidget {
public:
    explicit TintedPanel(const QColor& fill, QWidget* parent = nullptr) : QWidget(parent), fill_(fill) { }

protected:
    // The widget paints only the rounded shape, so the window's own colour shows through the fill
    // and at the corners. Text colours on the panel are therefore chosen against the mixture of
    // both.
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QColor fill_;
};

enum class ValueStyle { medium, monospaced, plain };

// The monospaced style swaps the whole font, so the body's point size is saved first and put back;
// otherwise the value would take the size of the system's fixed font and stand out from its
// neighbours.
QFont valueFont(ValueStyle style)
{
    QFont font = fontFor(TextStyle::body);
    if (style == ValueStyle::medium) {
        font.setWeight(QFont::Medium);
    } else if (style == ValueStyle::monospaced) {
        const qreal size = font.pointSizeF();
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(size);
    }
    return font;
}

// A value of a few characters (address, size), shown whole.
QLabel* valueLabel(const QString& objectName, ValueStyle style)
{
    QLabel* label = makeLabel({}, TextStyle::body);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(valueFont(style));
    return label;
}

// A name or path of any length, shown whole: a revision number at its end is often what differs.
WrappingLabel* wrappedValueLabel(const QString& objectName, ValueStyle style)
{
    WrappingLabel* label = makeWrappingLabel({}, TextStyle::body);
    label->setObjectName(objectName);
    label->setFont(valueFont(style));
    return label;
}

} // namespace

// Many widgets are made here without a parent and get one when their layout is attached. refresh()
// uses nearly all of them, so its first call has to wait until everything exists.
UploadConfirmationView::UploadConfirmationView(AppModel& model, QWidget* parent) : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("uploadConfirmation"));
    setWindowTitle(tr("Confirm upload"));
    // Blocks the parent window while the sheet is open, but no other windows of the application.
    setWindowModality(Qt::WindowModal);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(
        SymbolIcon::label(QStringLiteral("arrow.up.doc.fill"), 32, Palette::readable(Palette::accent())));
    // The sheet is made for the files and machines chosen when it opens; they cannot change under it.
    const bool batch = model_.selectedFiles().size() > 1;
    const QList<Machine> destinations = model_.destinations();
    // This and batch are independent: one file to several machines, several files to one machine,
    // and both at once are all possible, and each swaps only its own rows for a list.
    const bool severalMachines = destinations.size() > 1;
    auto* headingTexts = new QVBoxLayout;
    headingTexts->setSpacing(2);
    QLabel* title = makeLabel(tr("Confirm upload"), TextStyle::title2);
    title->setFont(fontFor(TextStyle::title2, QFont::DemiBold));
    headingTexts->addWidget(title);
    QLabel* subtitle = makeLabel(batch ? tr("This sends the files only. It will not start a job.")
                                       : tr("This sends the file only. It will not start a job."),
        TextStyle::body, Palette::secondary());
    subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
    subtitle->setWordWrap(true);
    headingTexts->addWidget(subtitle);
    heading->addLayout(headingTexts, 1);
    stack->addLayout(heading);

    const QColor detailsFill = Palette::withOpacity(palette().color(QPalette::Mid), 0.25);
    auto* details = new TintedPanel(detailsFill);
    // The fill is translucent, so contrast is worked out against the colour it gives on top of the
    // window, not against the fill itself.
    const QColor detailsBackground = Palette::over(detailsFill, palette().color(QPalette::Window));
    const QColor labelInk = Palette::readable(Palette::secondary(), {detailsBackground});
    details->setObjectName(QStringLiteral("uploadDetails"));
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    destination_ = wrappedValueLabel(QStringLiteral("destinationValue"), ValueStyle::medium);
    destinationStatus_ = new StatusBadge(ConnectionStatus::discovered);
    destinationStatus_->setObjectName(QStringLiteral("destinationStatus"));
    auto* destinationCell = new QWidget;
    auto* destinationLine = new QHBoxLayout(destinationCell);
    destinationLine->setContentsMargins(0, 0, 0, 0);
    // The name gets the spare width and can wrap over several lines, while the badge stays beside
    // its first line.
    destinationLine->addWidget(destination_, 1);
    destinationLine->addWidget(destinationStatus_, 0, Qt::AlignTop);
    address_ = valueLabel(QStringLiteral("addressValue"), ValueStyle::monospaced);
    unavailable_ = makeWarningLine(QStringLiteral("unavailableWarning"),
        tr("This machine was unavailable at its last check. It may be back: the upload tries all the same."),
        Palette::readable(Palette::orange(), {detailsBackground}));
    fileName_ = wrappedValueLabel(QStringLiteral("fileNameValue"), ValueStyle::medium);
    size_ = valueLabel(QStringLiteral("sizeValue"), ValueStyle::plain);
    remotePath_ = wrappedValueLabel(QStringLiteral("remotePathValue"), ValueStyle::monospaced);
    // The warning has an empty label, so it sits in the value column under the address, and no
    // label has to be hidden along with it.
    const std::pair<QString, QWidget*> rows[] = {
        {tr("Destination"), destinationCell},
        {tr("Address"), address_},
        {QString(), unavailable_},
        {tr("Filename"), fileName_},
        {tr("Size"), size_},
        {tr("Remote path"), remotePath_},
    };
    int rowIndex = 0;
    // Both list members stay null unless their list is made. refresh() tells the kinds of sheet
    // apart by that.
    if (severalMachines) {
        destinationList_ = new DestinationList(model_, destinations);
        grid->addWidget(
            makeLabel(tr("Destinations"), TextStyle::body, labelInk), rowIndex, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(destinationList_, rowIndex, 1);
        ++rowIndex;
    }
    // Rows that do not apply are still added to the grid, only hidden. That gives their widgets an
    // owner, and refresh() can set their texts without asking which kind of sheet this is. Two
    // files for one machine, for example, keep the machine's rows and hide name, size and path.
    for (const auto& [label, value] : rows) {
        // Several machines list themselves above, several files below, instead of one's rows.
        const bool machineRow = value == destinationCell || value == address_ || value == unavailable_;
        const bool fileRow = value == fileName_ || value == size_ || value == remotePath_;
        const bool shown = !(severalMachines && machineRow) && !(batch && fileRow);
        if (!label.isEmpty()) {
            QLabel* labelCell = makeLabel(label, TextStyle::body, labelInk);
            grid->addWidget(labelCell, rowIndex, 0, Qt::AlignLeft | Qt::AlignTop);
            labelCell->setVisible(shown);
        }
        grid->addWidget(value, rowIndex, 1);
        // Visibility is set after addWidget(), when the value has the panel as its parent. Shown
        // without a parent, a widget would open as a window of its own.
        value->setVisible(shown);
        ++rowIndex;
    }
    if (batch) {
        batchFiles_ = new BatchFileList(model_, model_.selectedFiles());
        // Spans both columns, since the list has no label beside it.
        grid->addWidget(batchFiles_, rowIndex, 0, 1, 2);
        ++rowIndex;
    }
    // What the file holds: for a batch, the file of the row selected in the list above.
    preview_ = new JobPreview(model_, detailsBackground);
    preview_->setKeepsPictureRoom(batch);
    grid->addWidget(preview_, rowIndex, 0, 1, 2);
    // The value column takes the spare width, so the labels stay as narrow as their texts and long
    // names get the room.
    grid->setColumnStretch(1, 1);
    stack->addWidget(details);
    if (batchFiles_ != nullptr) {
        connect(batchFiles_, &BatchFileList::selectionChanged, this, &UploadConfirmationView::refresh);
    }

    const QColor warningFill = Palette::withOpacity(Palette::orange(), 0.08);
    // Orange on its own tint needs deepening (or, in a dark palette, lightening) to be read.
    const QColor warningInk
        = Palette::readable(Palette::orange(), {Palette::over(warningFill, palette().color(QPalette::Window))});
    warning_ = new TintedPanel(warningFill);
    warning_->setObjectName(QStringLiteral("duplicateWarning"));
    auto* warningStack = new QVBoxLayout(warning_);
    warningStack->setContentsMargins(14, 14, 14, 14);
    warningStack->setSpacing(10);
    auto* warningLine = new QHBoxLayout;
    warningLine->setSpacing(6);
    warningLine->addWidget(SymbolIcon::label(QStringLiteral("exclamationmark.triangle.fill"), 16, warningInk));
    // The wording is chosen once, as the kind of sheet does not change. Several machines take
    // precedence over several files, because their text covers any number of files.
    QString warning = tr("This exact file was uploaded to this machine in the last 24 hours.");
    if (severalMachines) {
        warning = tr("The machines marked above were sent a chosen file in the last 24 hours. \u201CUpload it "
                     "again\u201D sends everything to every machine.");
    } else if (batch) {
        warning = tr("The files marked above were uploaded to this machine in the last 24 hours. \u201CUpload it "
                     "again\u201D sends them all again.");
    }
    QLabel* warningText = makeLabel(warning, TextStyle::body, warningInk);
    warningText->setObjectName(QStringLiteral("duplicateWarningText"));
    warningText->setWordWrap(true);
    warningLine->addWidget(warningText, 1);
    warningStack->addLayout(warningLine);
    again_ = new QCheckBox(tr("Upload it again"));
    again_->setObjectName(QStringLiteral("uploadAgainToggle"));
    // The tick is kept in duplicateConfirmed_, and refresh() then enables or disables "Upload" to
    // match.
    connect(again_, &QCheckBox::toggled, this, [this](bool on) {
        duplicateConfirmed_ = on;
        refresh();
    });
    warningStack->addWidget(again_);
    stack->addWidget(warning_);

    // Room left over goes between the details and the buttons, so the buttons stay at the bottom
    // edge.
    stack->addStretch(1);

    auto* buttons = new QHBoxLayout;
    // Return presses the focused button (Cancel too, as in any dialog), else "Upload".
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("sheetCancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();
    upload_ = makeProminentButton(tr("Upload"));
    upload_->setObjectName(QStringLiteral("sheetUploadButton"));
    // As the default button it answers Return when no other button has the focus; while disabled
    // it does not react.
    upload_->setDefault(true);
    // The click does not close the sheet by itself. The tick's state is read at the moment of the
    // click.
    connect(upload_, &QPushButton::clicked, this, [this] { model_.upload(duplicateConfirmed_); });
    buttons->addWidget(upload_);
    stack->addLayout(buttons);

    // The signals in this list must share one signature, because the loop deduces a single type
    // for them; one with other parameters needs a connect() of its own.
    for (const auto signal :
        {&AppModel::selectedMachineChanged, &AppModel::selectedFileChanged, &AppModel::recentFilesChanged,
            &AppModel::isUploadingChanged, &AppModel::progressChanged, &AppModel::destinationsChanged}) {
        connect(&model_, signal, this, &UploadConfirmationView::refresh);
    }
    connect(&model_, &AppModel::rapidMillimetresPerMinuteChanged, this, &UploadConfirmationView::refresh);
    connect(&model_.inspections(), &JobInspections::changed, this, &UploadConfirmationView::refresh);
    // This first call also decides whether "Upload" is enabled, which the choice of focus below
    // depends on.
    refresh();
    // The sheet opens on its main action, or on the tick that a duplicate needs first.
    if (upload_->isEnabled()) {
        upload_->setFocus();
    } else {
        again_->setFocus();
    }
}

// Reads everything from the model again and keeps nothing between calls but the tick, so it may
// run at any time and as often as signals come.
void UploadConfirmationView::refresh()
{
    const std::optional<Machine>& machine = model_.selectedMachine();
    const std::optional<JobFile>& file = model_.selectedFile();
    destination_->setText(machine ? inertText(machine->name) : emDash);
    // The rows hidden in the constructor stay hidden, as only their texts change here. The badge
    // and the unavailable warning are switched on and off with the machine's status, so these two
    // must check for the list of destinations themselves, or the warning would reappear on a sheet
    // for several machines.
    destinationStatus_->setVisible(machine.has_value() && destinationList_ == nullptr);
    if (machine) {
        destinationStatus_->setStatus(machine->status);
    }
    unavailable_->setVisible(
        destinationList_ == nullptr && machine && machine->status == ConnectionStatus::unavailable);
    address_->setText(machine ? machine->ipAddress + QLatin1Char(':') + QString::number(machine->port) : emDash);
    fileName_->setText(file ? inertText(file->fileName()) : emDash);
    size_->setText(file ? DisplayFormat::byteCount(file->size) : emDash);
    remotePath_->setText(model_.remotePath() ? inertText(*model_.remotePath()) : emDash);

    const bool duplicate = model_.isRecentDuplicate();
    warning_->setVisible(duplicate);
    if (destinationList_ != nullptr) {
        destinationList_->refresh();
    }
    if (batchFiles_ != nullptr) {
        batchFiles_->refresh();
    }
    // In a batch the preview follows the row selected in the list, otherwise the model's selected
    // file. The list is refreshed before it is asked.
    preview_->setFile(batchFiles_ != nullptr ? batchFiles_->selectedFile() : file);
    // A watched folder's file may start an upload while the sheet is open. An unavailable machine
    // may have come back: Upload stays.
    upload_->setEnabled((!duplicate || duplicateConfirmed_) && !model_.isUploading());
    // Comes after all texts and visibilities are set, since the size is measured from them.
    fitContent(duplicate ? duplicateHeight : plainHeight);
}

// Width is settled first, because wrapped texts make the height depend on it. With a least height
// of 400 and a screen 600 high, content needing 300 gives 400, content needing 700 gives 600. On a
// screen only 300 high the least height still wins, and the sheet is 400 high.
void UploadConfirmationView::fitContent(int minimumHeight)
{
    // The given sizes are the least the sheet takes; it grows with what it shows (a larger font,
    // whole names, several machines or files), up to the screen, where its lists scroll.
    layout()->activate();
    const int width = std::max(sheetWidth, layout()->minimumSize().width());
    const int needed
        = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    int height = std::max(minimumHeight, needed);
    // The parent's screen is preferred because the first call comes from the constructor, before
    // the sheet has been shown anywhere.
    const QScreen* shownOn = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (shownOn != nullptr) {
        height = std::min(height, std::max(minimumHeight, shownOn->availableGeometry().height()));
    }
    // The minimum is set before resizing, because a widget does not shrink below its minimum: when
    // the duplicate warning goes away, the earlier, different minimum must not limit the new size.
    // An explicit minimum also keeps the layout from imposing its own, which could be taller than
    // the screen.
    setMinimumSize(sheetWidth, minimumHeight);
    resize(width, height);
}

} // namespace quorvel
