/*
 * Binds a held key or joystick button to the setting being edited in a controls dialog. Opening a
 * capture is not enough: setCaptureActive must also mark the dialog active before anything is
 * captured. Keys arrive through setCaptureKey and are kept in a snapshot, while buttons are polled
 * at the moment of capture. A binding is written only when something is held.
 */
#include "input/capture.h"

#include <cstring>

#include "common/settings.h"
#include "records/input_state.h"

namespace velnor {

// Returns a pointer into the settings, so writing through it changes them directly. It is null for
// an unknown index, or for a player outside 0-3 when the index is below 12.
int* keyBinding(Settings& s, int index, int player) {
    if (index >= 0 && index < 12) return player >= 0 && player < 4 ? &s.playerKeys[player][index] : nullptr;
    switch (index) {
    case 12: return &s.keyL;
    case 13: return &s.keyR;
    case 14: return &s.keySpeedup;
    case 15: return &s.keySensorLeft;
    case 16: return &s.keySensorRight;
    case 17: return &s.keySensorUp;
    case 18: return &s.keySensorDown;
    default: return nullptr;
    }
}

int* joystickButtonBinding(Settings& s, int index) {
    switch (index) {
    case 0: return &s.joyButtonA;
    case 1: return &s.joyButtonB;
    case 2: return &s.joyButtonStart;
    case 3: return &s.joyButtonSelect;
    case 4: return &s.joyButtonAutofireA;
    case 5: return &s.joyButtonAutofireB;
    default: return nullptr;
    }
}

bool openKeyCapture(InputState& input) {
    CaptureState& c = input.capture;
    c.keyboardOpen = true;
    // Clears what an earlier capture left, so an old key press cannot be bound at once.
    std::memset(c.keys, 0, sizeof c.keys);
    return true;
}

bool openJoystickCapture(InputState& input) {
    input.capture.joystickOpen = input.joystick.poll != nullptr;
    return true;
}

bool captureKey(Settings& settings, InputState& input, int index, int player) {
    const CaptureState& c = input.capture;
    if (!c.keyboardOpen || !c.dialogActive) return false;
    int* binding = keyBinding(settings, index, player);
    if (!binding) return false;
    // The scan runs upwards and stops at the first hit: with 0x1E and 0x10 both held, 0x10 is
    // stored.
    for (int code = 0; code <= kLastBindableKey; ++code)
        if (c.keys[code] & 0x80) {
            *binding = code;
            return true;
        }
    return false;
}

bool captureJoystickButton(Settings& settings, InputState& input, int index) {
    const CaptureState& c = input.capture;
    if (!c.joystickOpen || !c.dialogActive || !input.joystick.poll) return false;
    int* binding = joystickButtonBinding(settings, index);
    JoystickState state;
    if (!binding || !input.joystick.poll(input.joystick.context, state)) return false;
    for (int button = 0; button < kJoystickButtons; ++button)
        if (state.buttons[button] & 0x80) {
            *binding = button;
            return true;
        }
    return false;
}

void closeCapture(InputState& input) {
    CaptureState& c = input.capture;
    c.keyboardOpen = false;
    c.joystickOpen = false;
    std::memset(c.keys, 0, sizeof c.keys);
}

void setCaptureKey(InputState& input, int code, bool down) {
    // The code indexes the snapshot, so values outside 1-255 are dropped before the write.
    if (code <= 0 || code > 255) return;
    input.capture.keys[code] = down ? 0x80 : 0;
}

void setCaptureActive(InputState& input, bool active) {
    input.capture.dialogActive = active;
    // Clearing here keeps a key from staying held if its release goes to another window.
    if (!active) std::memset(input.capture.keys, 0, sizeof input.capture.keys);
}

}  // namespace velnor
