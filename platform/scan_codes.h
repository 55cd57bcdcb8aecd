// Host key codes to the DirectInput scan codes velnor.cfg stores.
#pragma once

namespace velnor {

// Linux evdev key codes (X11 key codes minus 8) to scan codes; 0 when the
// key has none. The main block of evdev codes is the PC scan-code set 1.
int scanCodeFromEvdev(int evdevCode);

// Scan codes of the top row and the OEM keys to the Windows virtual-key
// codes the shortcut handler tests; 0 for the rest.
int virtualKeyFromScanCode(int scanCode);

}  // namespace velnor
