#include "ui/BatchFileList.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WrappingLabel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

BatchFileList::BatchFileList(AppModel& model, const QList<JobFile>& files, QWidget* parent)
    : SheetList(parent), model_(model), files_(files)
{
    setObjectName(QStringLiteral("batchFileList"));

    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPointSizeF(fontFor(TextStyle::callout).pointSizeF());
    const QColor warningInk = Palette::readable(Palette::orange());
    for (const JobFile& file : files_) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("batchFileRow"));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);

        auto* top = new QHBoxLayout;
        WrappingLabel* name = makeWrappingLabel(inertText(file.fileName()), TextStyle::body);
        name->setObjectName(QStringLiteral("batchFileName"));
        name->setFont(fontFor(TextStyle::body, QFont::Medium));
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

        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("batchDuplicateWarning"));
        auto* warningLine = new QHBoxLayout(warning);
        warningLine->setContentsMargins(0, 0, 0, 0);
        warningLine->setSpacing(6);
        warningLine->addWidget(SymbolIcon::label(QStringLiteral("exclamationmark.triangle.fill"), 14, warningInk));
        QLabel* warningText
            = makeLabel(model_.destinations().size() > 1 ? tr("Uploaded to one of these machines in the last 24 hours")
                                                         : tr("Uploaded to this machine in the last 24 hours"),
                TextStyle::callout, warningInk);
        warningText->setObjectName(QStringLiteral("batchDuplicateWarningText"));
        warningText->setWordWrap(true);
        warningLine->addWidget(warningText, 1);
        lines->addWidget(warning);

        addRow(row);
        warnings_.append(warning);
    }
    refresh();
}

void BatchFileList::refresh()
{
    for (qsizetype index = 0; index < files_.size(); ++index) {
        warnings_.at(index)->setVisible(model_.isRecentDuplicate(files_.at(index)));
    }
    rowsChanged();
}

} // namespace quorvel
