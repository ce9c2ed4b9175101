/*
 * Builds the dialog that shows where the chosen file will go and keeps it in step with the model.
 * The constructor creates the widgets once and connects them; refresh() then rewrites the texts,
 * shows or hides the duplicate warning, sets whether Upload can be pressed, and ends in
 * fitContent(), which fixes the dialog's size. Changes in the model and the "Upload it again" box
 * both lead to refresh(), so the display has a single update path. Pressing Upload only hands
 * duplicateConfirmed_ to the model, while Cancel rejects the dialog.
 */
#include "ui/UploadConfirmationView.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/ProminentButton.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

// Stands in a value's place while the model has no machine, file or remote path.
const QString emDash = QStringLiteral("\u2014");

// A rounded panel filled with a translucent colour.
class TintedPanel final : public QWidget {
public:
    explicit TintedPanel(const QColor& fill, QWidget* parent = nullptr) : QWidget(parent), fill_(fill) { }

protected:
    // Only the rounded shape is filled, so the corners keep showing the dialog behind the panel.
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The default pen would add an outline around the fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QColor fill_;
};

enum class ValueStyle { medium, monospaced, plain };

QFont valueFont(ValueStyle style)
{
    QFont font = fontFor(TextStyle::body);
    if (style == ValueStyle::medium) {
        font.setWeight(QFont::Medium);
    } else if (style == ValueStyle::monospaced) {
        // Read before the font is replaced: the system's fixed font brings its own size, and the
        // value would otherwise not match the other rows.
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

// A name or path of any length: shortened in the middle, whole in its tool tip.
ElidedLabel* elidedValueLabel(const QString& objectName, ValueStyle style)
{
    ElidedLabel* label = makeElidedLabel({}, TextStyle::body);
    label->setObjectName(objectName);
    label->setFont(valueFont(style));
    return label;
}

} // namespace

UploadConfirmationView::UploadConfirmationView(AppModel& model, QWidget* parent) : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("uploadConfirmation"));
    setWindowTitle(tr("Confirm upload"));
    setWindowModality(Qt::WindowModal);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(
        SymbolIcon::label(QStringLiteral("arrow.up.doc.fill"), 32, Palette::readable(Palette::accent())));
    auto* headingTexts = new QVBoxLayout;
    headingTexts->setSpacing(2);
    QLabel* title = makeLabel(tr("Confirm upload"), TextStyle::title2);
    title->setFont(fontFor(TextStyle::title2, QFont::DemiBold));
    headingTexts->addWidget(title);
    headingTexts->addWidget(
        makeLabel(tr("This sends the file only. It will not start a job."), TextStyle::body, Palette::secondary()));
    heading->addLayout(headingTexts, 1);
    stack->addLayout(heading);

    auto* details = new TintedPanel(Palette::withOpacity(palette().color(QPalette::Mid), 0.25));
    // The tint is translucent, so the ink is chosen against what the eye sees: the same 0.25 tint
    // blended over the window colour. Both 0.25 values have to change together.
    const QColor labelInk = Palette::readable(Palette::secondary(),
        {Palette::over(Palette::withOpacity(palette().color(QPalette::Mid), 0.25), palette().color(QPalette::Window))});
    details->setObjectName(QStringLiteral("uploadDetails"));
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    destination_ = elidedValueLabel(QStringLiteral("destinationValue"), ValueStyle::medium);
    address_ = valueLabel(QStringLiteral("addressValue"), ValueStyle::monospaced);
    fileName_ = elidedValueLabel(QStringLiteral("fileNameValue"), ValueStyle::medium);
    size_ = valueLabel(QStringLiteral("sizeValue"), ValueStyle::plain);
    remotePath_ = elidedValueLabel(QStringLiteral("remotePathValue"), ValueStyle::monospaced);
    // Fixes the order of the rows from top to bottom; elided and plain labels share the loop
    // through their QLabel base.
    const std::pair<QString, QLabel*> rows[] = {
        {tr("Destination"), destination_},
        {tr("Address"), address_},
        {tr("Filename"), fileName_},
        {tr("Size"), size_},
        {tr("Remote path"), remotePath_},
    };
    int rowIndex = 0;
    for (const auto& [label, value] : rows) {
        grid->addWidget(makeLabel(label, TextStyle::body, labelInk), rowIndex, 0, Qt::AlignLeft);
        grid->addWidget(value, rowIndex, 1);
        ++rowIndex;
    }
    // Column 1 takes the spare width, so the column of names stays as narrow as its longest label.
    grid->setColumnStretch(1, 1);
    stack->addWidget(details);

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
    QLabel* warningText = makeLabel(
        tr("This exact file was uploaded to this machine in the last 24 hours."), TextStyle::body, warningInk);
    warningText->setObjectName(QStringLiteral("duplicateWarningText"));
    warningText->setWordWrap(true);
    warningLine->addWidget(warningText, 1);
    warningStack->addLayout(warningLine);
    again_ = new QCheckBox(tr("Upload it again"));
    again_->setObjectName(QStringLiteral("uploadAgainToggle"));
    // The flag is set first because refresh() reads it to enable or disable Upload.
    connect(again_, &QCheckBox::toggled, this, [this](bool on) {
        duplicateConfirmed_ = on;
        refresh();
    });
    warningStack->addWidget(again_);
    stack->addWidget(warning_);

    // Takes up the spare height when the sheet's minimum is taller than its content, keeping the
    // buttons at the bottom.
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
    upload_->setDefault(true);
    // The flag is read at the click, not when the connection is made, so the model gets the box's
    // latest state.
    connect(upload_, &QPushButton::clicked, this, [this] { model_.upload(duplicateConfirmed_); });
    buttons->addWidget(upload_);
    stack->addLayout(buttons);

    // The signals have the same signature, so their member pointers fit one list and one loop.
    for (const auto signal : {&AppModel::selectedMachineChanged, &AppModel::selectedFileChanged,
             &AppModel::recentFilesChanged, &AppModel::isUploadingChanged, &AppModel::progressChanged}) {
        connect(&model_, signal, this, &UploadConfirmationView::refresh);
    }
    // Fills the labels and sets Upload's state before the focus is chosen below.
    // duplicateConfirmed_ is still false here, so Upload is disabled exactly when the file is a
    // duplicate, and then the box is there to take the focus.
    refresh();
    // The sheet opens on its main action, or on the tick that a duplicate needs first.
    if (upload_->isEnabled()) {
        upload_->setFocus();
    } else {
        again_->setFocus();
    }
}

void UploadConfirmationView::refresh()
{
    const std::optional<Machine>& machine = model_.selectedMachine();
    const std::optional<JobFile>& file = model_.selectedFile();
    destination_->setFullText(machine ? inertText(machine->name) : emDash);
    address_->setText(machine ? machine->ipAddress + QLatin1Char(':') + QString::number(machine->port) : emDash);
    fileName_->setFullText(file ? inertText(file->fileName()) : emDash);
    size_->setText(file ? DisplayFormat::byteCount(file->size) : emDash);
    remotePath_->setFullText(model_.remotePath() ? inertText(*model_.remotePath()) : emDash);

    const bool duplicate = model_.isRecentDuplicate();
    // Shown or hidden before fitContent() measures, since a layout leaves no room for a hidden
    // widget.
    warning_->setVisible(duplicate);
    // Without a duplicate the tick does not matter; with one, Upload stays disabled until
    // duplicateConfirmed_ is true.
    upload_->setEnabled(!duplicate || duplicateConfirmed_);
    fitContent(duplicate ? duplicateHeight : plainHeight);
}

void UploadConfirmationView::fitContent(int minimumHeight)
{
    // The given sizes are the least the sheet takes; a larger font or a wrapped warning gets the
    // height it needs. Long names do not widen it: they are shortened instead.
    layout()->activate();
    // The width is settled first because the height of wrapped text depends on it.
    const int width = std::max(sheetWidth, layout()->minimumSize().width());
    const int needed
        = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    // With a minimum of 350, content needing 310 gives a sheet 350 high, and content needing 372
    // gives 372.
    const QSize size(width, std::max(minimumHeight, needed));
    // Equal minimum and maximum pin the size, so the user cannot drag it; each refresh() moves
    // both limits to the new size.
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

} // namespace quorvel
