#include "ui/ProminentButton.h"

#include "ui/Palette.h"

#include <QPushButton>

namespace quorvel {

QPushButton* makeProminentButton(const QString& text, ControlSize size, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    const QColor accent = Palette::accent();
    const QColor label = accent.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
    const int padding = size == ControlSize::large ? 8 : 4;
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                                         "padding: %3px 16px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %4; }"
                                         "QPushButton:disabled { background: %5; color: %6; }")
                              .arg(accent.name(), label.name())
                              .arg(padding)
                              .arg(accent.darker(120).name(), Palette::withOpacity(accent, 0.35).name(QColor::HexArgb),
                                  Palette::withOpacity(label, 0.8).name(QColor::HexArgb)));
    return button;
}

} // namespace quorvel
