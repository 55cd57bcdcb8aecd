// Super GB: the mode choice at reset, the packet receiver on the joypad
// register and the border.
#pragma once

#include <cstdint>

namespace velnor {

struct App;
struct Machine;

void chooseMachineModes(Machine& machine, int fullReset);
void sgbReset(App& app);
void sgbJoypadWrite(App& app, uint8_t value);
void sgbJoypadRead(App& app);

}  // namespace velnor
