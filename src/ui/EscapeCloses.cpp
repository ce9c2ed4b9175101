/*
 * The shortcut is a child of the window, so it lives as long and works whichever widget has the
 * focus.
 */
#include "ui/EscapeCloses.h"

#include <QShortcut>
#include <QWidget>

namespace quorvel {

void closeOnEscape(QWidget& window)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

} // namespace quorvel
