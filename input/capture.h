// The capture devices of the controls dialogs: a keyboard snapshot bound to
// the open dialog (it reads only while that dialog is the active window) and
// the joystick read on the dialog's behalf. A timer tick stores whichever
// key or button is held into the binding being edited.
#pragma once

#include <cstdint>

#include "records/input_state.h"

namespace velnor {

struct Settings;

// Highest scan code a binding can take: the key-name table ends there.
constexpr int kLastBindableKey = 0xED;

// Binding index of captureKey: 0-11 the player's keys, 12 L, 13 R,
// 14 speedup, 15-18 the tilt keys left, right, up, down (player ignored).
int* keyBinding(Settings& settings, int index, int player);
// 0 A, 1 B, 2 START, 3 SELECT, 4 autofire A, 5 autofire B.
int* joystickButtonBinding(Settings& settings, int index);

bool openKeyCapture(InputState& input);
// Without a joystick there is nothing to open, and that is not a failure.
bool openJoystickCapture(InputState& input);
// The lowest held code from 0x00 to 0xED goes into the binding; false when
// none is held, no capture keyboard is open or its dialog is inactive.
bool captureKey(Settings& settings, InputState& input, int index, int player);
// The lowest held button 0-9 goes into the binding.
bool captureJoystickButton(Settings& settings, InputState& input, int index);
void closeCapture(InputState& input);

void setCaptureKey(InputState& input, int code, bool down);
// The dialog became active or inactive; an inactive one reads nothing.
void setCaptureActive(InputState& input, bool active);

}  // namespace velnor
