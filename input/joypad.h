// Joypad lines from the keyboard and joystick state.
#pragma once

namespace velnor {

struct App;

void pollJoypad(App& app, int player);
void pollHotkeys(App& app);
void updateTilt(App& app);
void resetTiltKeys(App& app);

// Start of input: every autofire countdown starts at autofireDelay.
void startInputState(App& app);

}  // namespace velnor
