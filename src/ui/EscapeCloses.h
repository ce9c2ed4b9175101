#pragma once

class QWidget;

namespace quorvel {

// Escape closes the window, as it closes a dialog (for small windows that are not QDialogs).
void closeOnEscape(QWidget& window);

} // namespace quorvel
