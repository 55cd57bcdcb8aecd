// One joystick through SDL2: the first device found, axes in -1000..+1000
// with a 25% dead zone, buttons 0-9. No joystick is not an error.
#pragma once

namespace velnor {

struct App;

// Opens the first joystick and hooks it into app.input; false when there
// is none (the program runs with the keyboard alone).
bool openFirstJoystick(App& app);
void closeJoystick(App& app);

}  // namespace velnor
