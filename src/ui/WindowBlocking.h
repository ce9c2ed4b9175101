#pragma once

class QWidget;

namespace quorvel {

// Whether a modal window (a sheet on it, an alert, a panel that blocks every window) keeps input,
// drops included, from the window.
[[nodiscard]] bool isBlockedByModal(const QWidget* window);

// Shows the window in front, out of the minimised state, and asks for the focus.
void bringForward(QWidget* window);

} // namespace quorvel
