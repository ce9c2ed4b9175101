#pragma once

namespace quorvel {

// Leaves widgets that are hidden on purpose (a card with nothing to show, a form not yet opened)
// out of the accessible tree, as they are out of the window; Qt lists them with only an
// "invisible" state, which screen readers still walk into. Once per process; later calls do nothing.
void leaveHiddenWidgetsOutOfTheAccessibleTree();

} // namespace quorvel
