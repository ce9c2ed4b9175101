/*
 * Sets the application's name above a line on its purpose, with a decorative icon at the top
 * right.
 */
#include "ui/DetailHeader.h"

#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

DetailHeader::DetailHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detailHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    QLabel* name = makeLabel(QStringLiteral("Quorvel"), TextStyle::body);
    // Replaces the font of the body style, so the heading's size is decided here alone.
    name->setFont(systemFont(34, QFont::Bold));
    texts->addWidget(name);
    texts->addWidget(makeLabel(
        tr("Send job files to a CNC machine without starting them."), TextStyle::title3, Palette::secondary()));
    row->addLayout(texts);
    // Takes up the spare width and so pushes the icon to the right edge.
    row->addStretch();
    QLabel* icon = SymbolIcon::label(
        QStringLiteral("square.and.arrow.up.on.square.fill"), 38, Palette::readable(Palette::accent()));
    // Decoration only: nothing for a screen reader to announce.
    icon->setAccessibleName({});
    icon->setAccessibleDescription({});
    // Keeps the Tab key from stopping on the icon.
    icon->setFocusPolicy(Qt::NoFocus);
    row->addWidget(icon, 0, Qt::AlignTop);
}

} // namespace quorvel
