// One joystick through SDL2: the first device found, axes in -1000..+1000
// with a 25% dead zone, buttons 0-9. No joystick is not an error.
#pragma once

#include "platform/joystick.h"

namespace velnor {

// Opens the first joystick and hands it out through the port; false when there
// is none (the program runs with the keyboard alone). The joystick layer
// stays started, so a pad connected later is found by refreshJoystick.
bool openFirstJoystick(JoystickPort& joystick);
// Hot-plug: drops a joystick that was unplugged and opens the first one
// when none is open. True when the opened joystick changed.
bool refreshJoystick(JoystickPort& joystick);
void closeJoystick(JoystickPort& joystick);

}  // namespace velnor
