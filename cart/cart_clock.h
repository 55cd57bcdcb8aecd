// The wall clock the cartridge clocks run on, in seconds since 1970 cut to
// 32 bits as the battery files store it.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

int32_t cartridgeNow(const Machine& machine);

// Copies the clock registers into the latched set the game reads:
// seconds, minutes, hours, days, control, register, base time.
void latchClockRegisters(Machine& machine);

}  // namespace velnor
