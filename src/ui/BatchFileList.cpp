/*
 * Lists the files of a batch in a vertically scrolling column, each row with name, size, remote
 * path and a duplicate warning. The constructor builds every row with its warning once, and
 * refresh() only shows or hides the warnings by asking the model again. sizeHint() measures the
 * first rows, so it follows the warnings that are visible at that moment.
 */
#include "ui/BatchFileList.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

BatchFileList::BatchFileList(AppModel& model, const QList<JobFile>& files, QWidget* parent)
    : QScrollArea(parent), model_(model), files_(files)
{
    setObjectName(QStringLiteral("batchFileList"));
    setFrameShape(QFrame::NoFrame);
    // The canvas takes the width of the viewport. With the horizontal bar off, long names and
    // paths are shortened to fit instead of being reached by scrolling.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(canvas);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font brings its own size, so it is given that of the callout style
    // to match the other small text.
    monospaced.setPointSizeF(fontFor(TextStyle::callout).pointSizeF());
    const QColor warningInk = Palette::readable(Palette::orange());
    for (const JobFile& file : files_) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("batchFileRow"));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);

        auto* top = new QHBoxLayout;
        ElidedLabel* name = makeElidedLabel(inertText(file.fileName()), TextStyle::body);
        name->setObjectName(QStringLiteral("batchFileName"));
        name->setFont(fontFor(TextStyle::body, QFont::Medium));
        name->setFullText(inertText(file.fileName()), file.id());
        top->addWidget(name, 1);
        QLabel* size = makeLabel(DisplayFormat::byteCount(file.size), TextStyle::body, Palette::secondary());
        size->setObjectName(QStringLiteral("batchFileSize"));
        top->addWidget(size);
        lines->addLayout(top);

        ElidedLabel* remote
            = makeElidedLabel(inertText(AppModel::remotePath(file)), TextStyle::callout, Palette::secondary());
        remote->setObjectName(QStringLiteral("batchRemotePath"));
        remote->setFont(monospaced);
        lines->addWidget(remote);

        // Made for every file, even one that is no duplicate now, so that refresh() can show it
        // later without rebuilding the row.
        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("batchDuplicateWarning"));
        auto* warningLine = new QHBoxLayout(warning);
        warningLine->setContentsMargins(0, 0, 0, 0);
        warningLine->setSpacing(6);
        warningLine->addWidget(SymbolIcon::label(QStringLiteral("exclamationmark.triangle.fill"), 14, warningInk));
        QLabel* warningText
            = makeLabel(tr("Uploaded to this machine in the last 24 hours"), TextStyle::callout, warningInk);
        warningText->setObjectName(QStringLiteral("batchDuplicateWarningText"));
        warningLine->addWidget(warningText, 1);
        lines->addWidget(warning);

        stack->addWidget(row);
        // Both lists grow in the order of files_, so one index names the same file in all three;
        // refresh() relies on this.
        rows_.append(row);
        warnings_.append(warning);
    }
    // Takes up spare height, so that a short list keeps its rows together at the top.
    stack->addStretch(1);
    setWidget(canvas);
    // The rows lie on the sheet's panel: no background of their own (setWidget turned it on).
    canvas->setAutoFillBackground(false);
    // Has to follow setWidget(), since it uses widget(), and sets the warnings before the list is
    // first measured.
    refresh();
}

void BatchFileList::refresh()
{
    for (qsizetype index = 0; index < files_.size(); ++index) {
        warnings_.at(index)->setVisible(model_.isRecentDuplicate(files_.at(index)));
    }
    // A hidden warning takes no room in its row, so a change alters the height of the canvas.
    // updateGeometry() then tells the surrounding layout that the size hint may have changed.
    widget()->adjustSize();
    updateGeometry();
}

QSize BatchFileList::sizeHint() const
{
    // Room for the first few rows; the rest scroll.
    int height = 0;
    const int spacing = widget()->layout()->spacing();
    const qsizetype shown = std::min<qsizetype>(rows_.size(), shownRows);
    for (qsizetype index = 0; index < shown; ++index) {
        // The spacing counts only between rows: heights of 40, 40 and 60 with a spacing of 10 add
        // up to 40 + 50 + 70 = 160. An empty list gives 0.
        height += rows_.at(index)->sizeHint().height() + (index > 0 ? spacing : 0);
    }
    // Long names are shortened, so the rows do not widen the sheet.
    return {QScrollArea::minimumSizeHint().width(), height};
}

} // namespace quorvel
