// Joypad lines from the keyboard and joystick state.
#pragma once

#include <cstdint>

namespace velnor {

struct MachineShared;
struct Machine;

// The keys and the joystick of `player` onto the joypad lines of `machine`.
void pollJoypad(MachineShared& shared, Machine& machine, int player);
void pollHotkeys(MachineShared& shared);
void updateTilt(MachineShared& shared);
void resetTiltKeys(MachineShared& shared);

// Holds exactly these buttons on the machine's joypad lines: bit 0 A,
// 1 B, 2 Start, 3 Select, 4 Up, 5 Down, 6 Left, 7 Right (scripted runs and
// the buttons a network link agreed on).
void holdButtons(Machine& machine, uint8_t buttons);

// Start of input: every autofire countdown starts at autofireDelay.
void startInputState(MachineShared& shared);

}  // namespace velnor
