// Help > Keys and Bindings: the current keys, joystick buttons and hotkeys.
#pragma once

namespace velnor {

struct Shell;

void openKeysDialog(Shell& shell);

}  // namespace velnor
