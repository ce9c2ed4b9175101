#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// What a connection check says of a machine that did not take the connection in time, in the
// window and on the command line alike: "NAME did not answer within 3 seconds."
// The window shows it in its language: this is the text its catalogue translates, in the model's
// context, with %1 for the name and %n for the seconds.
inline constexpr const char* unansweredCheckSource
    = QT_TRANSLATE_N_NOOP("quorvel::AppModel", "%1 did not answer within %n seconds.");

// The text as it stands, untranslated. shownName is the machine's name already made fit for where
// the text goes (escaped for a terminal, inert for a window).
[[nodiscard]] QString unansweredCheckText(const QString& shownName, int seconds);

} // namespace quorvel
