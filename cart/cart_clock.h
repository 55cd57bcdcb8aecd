// The wall clock the cartridge clocks run on, in seconds since 1970 cut to
// 32 bits as the battery files store it.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

int32_t cartridgeNow(const Machine& machine);

// The clock registers moved on by `elapsed` seconds (positive): each field
// takes its share and carries one step into the next, as the clock chips
// count. Registers may come from a battery file, so the sums run in 64 bits;
// days are left uncarried for the caller's own day rule.
struct ClockTime {
    int64_t seconds, minutes, hours, days;
};
ClockTime advanceClockTime(const Machine& machine, int64_t elapsed);

// Copies the clock registers into the latched set the game reads:
// seconds, minutes, hours, days, control, register, base time.
void latchClockRegisters(Machine& machine);

}  // namespace velnor
