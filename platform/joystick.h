// One joystick as a platform layer hands it out: a poll function with its
// context, filled in by the layer (SDL2 in the desktop program, a fake in
// tests) and read by the joypad mapping and the controls dialogs.
#pragma once

#include <cstdint>

namespace velnor {

constexpr int kJoystickButtons = 10;

struct JoystickState {
    int x = 0;  // -1000..+1000, 0 inside the dead zone
    int y = 0;
    uint8_t buttons[kJoystickButtons] = {};  // bit 7 set while held
};

struct JoystickPort {
    // The opened joystick; null poll means none was found.
    bool (*poll)(void* context, JoystickState& state) = nullptr;
    void* context = nullptr;
    bool layerStarted = false;  // the platform's joystick service watches for pads
};

}  // namespace velnor
