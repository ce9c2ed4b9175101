#include "ui/RecentFilesCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/UploadLock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace quorvel {

RecentFileRow::RecentFileRow(const JobFile& file, QWidget* parent) : QAbstractButton(parent), file_(file)
{
    setObjectName(QStringLiteral("recentFileRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(file.fileName());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    QLabel* icon = SymbolIcon::label(QStringLiteral("clock"), 14, palette().color(QPalette::WindowText));
    row->addWidget(icon);
    ElidedLabel* name = makeElidedLabel({}, TextStyle::body);
    name->setObjectName(QStringLiteral("recentFileName"));
    name->setFullText(inertText(file.fileName()), file.id());
    row->addWidget(name, 1);
    QLabel* size = makeLabel(DisplayFormat::byteCount(file.size), TextStyle::body, Palette::secondary());
    size->setObjectName(QStringLiteral("recentFileSize"));
    row->addWidget(size);
    // The row's tool tip is the path, as the name's (shown wherever the pointer is on the row).
    setToolTip(name->toolTip());
    // The labels must not swallow clicks meant for the row.
    for (QWidget* child : {static_cast<QWidget*>(icon), static_cast<QWidget*>(name), static_cast<QWidget*>(size)}) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize RecentFileRow::sizeHint() const
{
    return layout()->sizeHint();
}

void RecentFileRow::paintEvent(QPaintEvent* /*event*/)
{
    // Plain: the row shows only its labels, with a faint highlight under the pointer or when
    // pressed, and a ring while it has the keyboard focus.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::accent(), isDown() ? 0.16 : 0.07));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (hasFocus()) {
        drawFocusRing(painter, QRectF(rect()), 6);
    }
}

RecentFilesCard::RecentFilesCard(AppModel& model, QWidget* parent)
    : CardBox(tr("Recent files"), QStringLiteral("clock.arrow.circlepath"), parent), model_(model)
{
    setObjectName(QStringLiteral("recentFilesCard"));
    connect(&model_, &AppModel::recentFilesChanged, this, &RecentFilesCard::rebuild);
    rebuild();
}

void RecentFilesCard::rebuild()
{
    // The row with the keyboard focus is made anew: the focus goes to the new row of its file.
    std::optional<QString> focusedFile;
    for (const RecentFileRow* row : findChildren<RecentFileRow*>()) {
        if (row->hasFocus()) {
            focusedFile = row->file().id();
        }
    }
    clearContent();
    const QList<JobFile>& files = model_.recentFiles();
    if (files.isEmpty()) {
        content().setContentsMargins(8, 8, 8, 8);
        QLabel* empty = makeLabel(tr("Files you choose will appear here."), TextStyle::body, Palette::secondary());
        empty->setObjectName(QStringLiteral("recentFilesEmpty"));
        content().addWidget(empty);
        return;
    }
    content().setContentsMargins(8, 0, 8, 0);
    const QList<JobFile> shown = files.mid(0, shownFiles);
    const QString lastPath = shown.back().id();
    for (const JobFile& file : shown) {
        auto* row = new RecentFileRow(file);
        connect(row, &RecentFileRow::clicked, this, [this, file] { model_.chooseFile(file); });
        lockDuringUpload(model_, *row);
        content().addWidget(row);
        if (focusedFile == file.id()) {
            row->setFocus(Qt::OtherFocusReason);
        }
        if (file.id() != lastPath) {
            content().addWidget(makeDivider());
        }
    }
}

} // namespace quorvel
