// The "Slots..." window: the ten state slots of the first machine's game
// with their pictures and times; a click loads a slot, Save stores into
// the slot chosen.
#pragma once

namespace velnor {

struct Shell;

void openSlotsDialog(Shell& shell);

}  // namespace velnor
