// The LCD mode sequencer, run by the execution step: one mode event when
// the line's LCD counter runs out, and the LCD-off frame clock.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

// The LCD counter ran out: end the current mode and start the next.
void lcdModeEvent(Machine& machine);
// One step with the LCD off, by the step's clocks.
void lcdOffStep(Machine& machine);
// With the LCD off, `clocks` clocks of steps that end no frame (and not the
// first step after the switch-off) taken at once: the line clock and the
// STAT mode bits as the last of those steps leaves them. The frame clock
// is the caller's.
void advanceLcdOff(Machine& machine, int32_t clocks);

}  // namespace velnor
