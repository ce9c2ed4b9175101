/*
 * Builds a row of a warning icon and a wrapping text in one colour, returned without a parent, so
 * the caller must give it an owner.
 */
#include "ui/WarningLine.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QWidget>

namespace quorvel {

QWidget* makeWarningLine(const QString& objectName, const QString& text, const QColor& ink)
{
    auto* warning = new QWidget;
    warning->setObjectName(objectName);
    auto* line = new QHBoxLayout(warning);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    line->addWidget(SymbolIcon::label(QStringLiteral("exclamationmark.triangle.fill"), 14, ink), 0, Qt::AlignTop);
    WrappingLabel* label = makeWrappingLabel(text, TextStyle::callout, ink);
    label->setObjectName(objectName + QStringLiteral("Text"));
    line->addWidget(label, 1);
    return warning;
}

} // namespace quorvel
