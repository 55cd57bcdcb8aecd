// The Gamepad window: for each player, the pad that plays and the input of
// it that presses each Game Boy button, bound by pressing it.
#pragma once

namespace velnor {

struct Shell;

// Modeless; a binding is kept as soon as it is pressed.
void openGamepadDialog(Shell& shell);
void closeGamepadDialog(Shell& shell);

}  // namespace velnor
