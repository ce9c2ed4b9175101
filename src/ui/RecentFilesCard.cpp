#include "ui/RecentFilesCard.h"

#include "core/AppModel.h"
#include "ui/DisplayFormat.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quorvel {

RecentFileRow::RecentFileRow(const JobFile& file, QWidget* parent) : QAbstractButton(parent), file_(file)
{
    setObjectName(QStringLiteral("recentFileRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tool tips read markup in their text; a path must show as it is.
    setToolTip(Qt::convertFromPlainText(file.id()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    QLabel* icon = SymbolIcon::label(QStringLiteral("clock"), 14, palette().color(QPalette::WindowText));
    row->addWidget(icon);
    QLabel* name = makeLabel(file.fileName(), TextStyle::body);
    name->setObjectName(QStringLiteral("recentFileName"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    QLabel* size = makeLabel(DisplayFormat::byteCount(file.size), TextStyle::body, Palette::secondary());
    size->setObjectName(QStringLiteral("recentFileSize"));
    row->addWidget(size);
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
    // Plain: the row shows only its labels, with a faint highlight under the pointer or when pressed.
    if (isDown() || underMouse()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(Palette::accent(), isDown() ? 0.16 : 0.07));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
}

RecentFilesCard::RecentFilesCard(AppModel& model, QWidget* parent)
    : CardBox(QStringLiteral("Recent files"), QStringLiteral("clock.arrow.circlepath"), parent), model_(model)
{
    setObjectName(QStringLiteral("recentFilesCard"));
    connect(&model_, &AppModel::recentFilesChanged, this, &RecentFilesCard::rebuild);
    rebuild();
}

void RecentFilesCard::rebuild()
{
    clearContent();
    const QList<JobFile>& files = model_.recentFiles();
    if (files.isEmpty()) {
        content().setContentsMargins(8, 8, 8, 8);
        QLabel* empty
            = makeLabel(QStringLiteral("Files you choose will appear here."), TextStyle::body, Palette::secondary());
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
        content().addWidget(row);
        if (file.id() != lastPath) {
            content().addWidget(makeDivider());
        }
    }
}

} // namespace quorvel
