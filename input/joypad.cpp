#include "input/joypad.h"

namespace velnor {

void pollJoypad(App&, int) {}
void pollHotkeys(App&) {}
void updateTilt(App&) {}
void resetTiltKeys(App&) {}

}  // namespace velnor
