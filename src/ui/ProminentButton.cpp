#include "ui/ProminentButton.h"

#include "ui/Palette.h"

#include <QPushButton>

namespace quorvel {

QPushButton* makeProminentButton(const QString& text, ControlSize size, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor label
        = Palette::contrast(black, Palette::accent()) > Palette::contrast(white, Palette::accent()) ? black : white;
    // The fill is the accent, deepened (or lightened) where the label would not read on it.
    const QColor accent = Palette::readable(Palette::accent(), {label});
    const int padding = size == ControlSize::large ? 8 : 4;
    // The transparent border keeps the button's size when the focus ring (in the label's colour,
    // which stands out on the accent) takes its place.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent; "
                                         "border-radius: 6px; padding: %3px 14px; font-weight: 600; }"
                                         "QPushButton:focus { border-color: %2; }"
                                         "QPushButton:pressed { background: %4; }"
                                         "QPushButton:disabled { background: %5; color: %6; }")
                              .arg(accent.name(), label.name())
                              .arg(padding)
                              .arg(accent.darker(120).name(), Palette::withOpacity(accent, 0.35).name(QColor::HexArgb),
                                  Palette::withOpacity(label, 0.8).name(QColor::HexArgb)));
    return button;
}

} // namespace quorvel
