// What the joypad mapping reads and keeps: the keyboard snapshot indexed by
// the DirectInput scan codes velnor.cfg stores, one joystick, and the
// autofire, soft-reset, speedup-sound and tilt state. The platform layers
// fill the snapshot; nothing here knows Qt or SDL.
#pragma once

#include <cstdint>

#include "input/capture.h"

namespace velnor {

constexpr int kJoystickButtons = 10;

struct JoystickState {
    int x = 0;  // -1000..+1000, 0 inside the dead zone
    int y = 0;
    uint8_t buttons[kJoystickButtons] = {};  // bit 7 set while held
};

struct InputState {
    // Keyboard snapshot: bit 7 of keys[code] is set while the key is down.
    // Only valid while the main window has the focus; reads fail otherwise.
    uint8_t keys[256] = {};
    bool keyboardFocus = false;

    // The opened joystick; null poll means none was found.
    bool (*pollJoystick)(void* context, JoystickState& state) = nullptr;
    void* joystickContext = nullptr;
    bool joystickLayerStarted = false;  // the platform's joystick service watches for pads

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

// The names the controls dialogs show for scan codes 0x00..0xED ("none"
// for codes without a key).
constexpr int kKeyNameCount = 238;
const char* keyName(int code);

// Marks a key down or up in the snapshot; codes outside 1..255 are ignored.
void setKey(InputState& input, int code, bool down);
// Focus lost: the snapshot no longer reads, and every key reads released.
void setKeyboardFocus(InputState& input, bool focus);

}  // namespace velnor
