// The LCD mode sequencer, run by the execution step: one mode event when
// the line's LCD counter runs out, and the LCD-off frame clock.
#pragma once

namespace velnor {

struct Machine;

// The LCD counter ran out: end the current mode and start the next.
void lcdModeEvent(Machine& machine);
// One step with the LCD off, by the step's clocks.
void lcdOffStep(Machine& machine);

}  // namespace velnor
