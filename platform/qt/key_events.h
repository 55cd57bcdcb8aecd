// Qt key events in the two key vocabularies of the program: DirectInput
// scan codes for the joypad snapshot, Windows virtual-key codes for the
// shortcut handler.
#pragma once

class QKeyEvent;

namespace velnor {

// From the native X11/evdev key code where the platform gives one, else
// from the Qt key; 0 when the key has no scan code.
int scanCodeForKeyEvent(const QKeyEvent& event);
int scanCodeForQtKey(int qtKey, bool keypad);

int virtualKeyForKeyEvent(const QKeyEvent& event);
int virtualKeyForQtKey(int qtKey);

}  // namespace velnor
