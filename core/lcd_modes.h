// The LCD mode sequencer, run by the execution step: one mode event when
// the line's LCD counter runs out, and the LCD-off frame clock.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

// The LCD counter ran out: end the current mode and start the next.
void lcdModeEvent(Machine& machine);
// Clocks (after the speed shift) to the first mode event that must fall on
// its own step; the quiet ones before it (no interrupt, no HDMA block, no
// line drawing, no frame end) may be taken late, all at once, as they only
// move the mode, LY and the LY=LYC flag, and their lengths add up. From
// `limit` on, the walk stops. `endingMode`, when given: the mode that event
// ends (-1 when the walk stopped short of it).
int64_t clocksToNeededModeEvent(const Machine& machine, int64_t limit, int* endingMode = nullptr);
// The quiet mode events the LCD counter has run past, taken in order.
void takeQuietModeEvents(Machine& machine);
// The line's drawing countdown ran out: the line is drawn (in a drawn frame
// after the LCD's warm-up).
void lineDrawingDue(Machine& machine);
// One step with the LCD off, by the step's clocks.
void lcdOffStep(Machine& machine);
// With the LCD off, `clocks` clocks of steps that end no frame (and not the
// first step after the switch-off) taken at once: the line clock and the
// STAT mode bits as the last of those steps leaves them. The frame clock
// is the caller's.
void advanceLcdOff(Machine& machine, int32_t clocks);

}  // namespace velnor
