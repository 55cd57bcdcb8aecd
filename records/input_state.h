// What the joypad mapping reads and keeps: the keyboard snapshot indexed by
// the DirectInput scan codes velnor.cfg stores, one joystick, and the
// autofire, soft-reset, speedup-sound and tilt state. The platform layers
// fill the snapshot; nothing here knows Qt or SDL.
#pragma once

#include <cstdint>

#include "platform/joystick.h"
#include "platform/pad_bindings.h"

namespace velnor {

// The capture devices of the controls dialogs (input/capture.h).
struct CaptureState {
    bool keyboardOpen = false;
    uint8_t keys[256] = {};  // bit 7 set while held, from the dialog's key events
    bool dialogActive = false;
    bool joystickOpen = false;
};

struct InputState {
    // Keyboard snapshot: bit 7 of keys[code] is set while the key is down.
    // Only valid while the main window has the focus; reads fail otherwise.
    uint8_t keys[256] = {};
    bool keyboardFocus = false;

    JoystickPort joystick;  // the opened joystick, if any

    GamepadPort gamepads;  // the pads bound in the Gamepad window, if a pad layer runs

    int32_t autofireCounters[4][4] = {};  // polls left, per player: A, B, START, SELECT
    int32_t softResetRequest = 0;         // 0 none, 1 or 2: machine that sees A+B+SELECT+START
    int32_t savedSoundOn = 0;             // soundOn when the speedup key went down
    int32_t sensorLeftHeld = 0, sensorRightHeld = 0, sensorUpHeld = 0, sensorDownHeld = 0;
    int32_t tiltX = 2047, tiltY = 2047;   // tilt sensor readings, 1897..2197
    // A front end with an analog stick (the RetroArch core) sets the
    // readings itself each frame: the tilt keys' return to the centre at
    // the vertical blank then stays out of it. A host choice, not state.
    bool tiltFromStick = false;

    // The machines' joypad lines are held between frames (the buttons a
    // network link agreed on): the polls inside a frame leave them alone.
    bool linesHeld = false;

    CaptureState capture;  // the controls dialogs' devices, open only with one of them
};


}  // namespace velnor
