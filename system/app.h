// The application-wide objects, gathered in one plain record of named parts,
// each owned by one subsystem. The shell (or velnor-headless, or a test)
// owns one and every machine points at it, so two records side by side
// share nothing.
#pragma once

#include <cstdint>
#include <string>

#include "records/shared.h"

namespace velnor {

struct Machine;

// The parts the machines share (records/shared.h), and what only system/
// and the front ends handle: the machine the menus act on, and the pause.
struct App : MachineShared {
    Machine* currentMachine = nullptr;
    int paused = 0;
};

// The cartridge clocks' time source, a choice any front end makes for its
// session: ClockHost (the default, the desktop's) reads the host's wall
// clock; ClockEmulated starts at `startSeconds` (seconds since 1970, a real
// date) and follows the emulated frames, 70224 machine clocks each, so a
// run at any speed sees the game's own time, two runs agree, and battery
// files written under it hold its time (the host's clock reads them back
// without a jump backwards). Choose it before the ROM is loaded: the reset
// and the battery read take their clock bases from it. The exact state
// keeps the emulated clock's time.
void setCartridgeClock(App& app, ClockSource source, int64_t startSeconds);

// One completed frame of emulated time (runFrame calls it).
void advanceCartridgeClock(App& app, int32_t clocks);

}  // namespace velnor
