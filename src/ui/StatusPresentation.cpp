#include "ui/StatusPresentation.h"

#include "ui/Palette.h"

namespace quorvel {

StatusPresentation StatusPresentation::of(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::discovered:
        return {QStringLiteral("Available"), Palette::blue()};
    case ConnectionStatus::connecting:
        return {QStringLiteral("Connecting"), Palette::yellow()};
    case ConnectionStatus::connected:
        return {QStringLiteral("Connected"), Palette::green()};
    case ConnectionStatus::busy:
        return {QStringLiteral("Busy"), Palette::orange()};
    case ConnectionStatus::unavailable:
        break;
    }
    return {QStringLiteral("Unavailable"), Palette::red()};
}

} // namespace quorvel
