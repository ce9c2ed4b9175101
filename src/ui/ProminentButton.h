#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace quorvel {

enum class ControlSize { regular, large };

// A filled button in the accent colour, the main action of its area.
[[nodiscard]] QPushButton* makeProminentButton(
    const QString& text, ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

} // namespace quorvel
