/*
 * Tells whether a visible modal window blocks a given window, and brings a window to the front.
 */
#include "ui/WindowBlocking.h"

#include <QApplication>
#include <QWidget>

namespace quorvel {

bool isBlockedByModal(const QWidget* window)
{
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible()) {
            continue;
        }
        if (other->windowModality() == Qt::ApplicationModal) {
            return true;
        }
        // The sheet's parent may be a widget inside the window, so its top-level window is
        // compared.
        if (other->windowModality() == Qt::WindowModal && other->parentWidget() != nullptr
            && other->parentWidget()->window() == window) {
            return true;
        }
    }
    return false;
}

void bringForward(QWidget* window)
{
    // Clears the minimised flag alone, so a maximised window stays maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace quorvel
