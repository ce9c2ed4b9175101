/*
 * Maps a connection status to a translated text and a palette colour, built afresh on every call.
 */
#include "ui/StatusPresentation.h"

#include "ui/Palette.h"

namespace quorvel {

StatusPresentation StatusPresentation::of(ConnectionStatus status)
{
    // Without a default case the compiler can warn about an enumerator left out; a value outside
    // the cases shows as unavailable.
    switch (status) {
    case ConnectionStatus::discovered:
        return {tr("Available"), Palette::blue()};
    case ConnectionStatus::connecting:
        return {tr("Connecting"), Palette::yellow()};
    case ConnectionStatus::connected:
        return {tr("Connected"), Palette::green()};
    case ConnectionStatus::busy:
        return {tr("Busy"), Palette::orange()};
    case ConnectionStatus::unavailable:
        break;
    }
    return {tr("Unavailable"), Palette::red()};
}

} // namespace quorvel
