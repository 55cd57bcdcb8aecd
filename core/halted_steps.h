// The halted fast-forward: while the CPU waits in HALT, every step spends
// the same 4 clocks and changes nothing but counters until one of them
// runs out. The steps before the first such step are taken at once; that
// step itself stays an ordinary step, so every event lands on the clock
// it would land on with single steps.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

// Halted steps (of `clocks` clocks after the speed shift) that can be taken
// before the next one on which anything but a counter changes; 0 when the
// current step must be an ordinary one.
int32_t haltedStepsBeforeEvent(const Machine& machine, int32_t clocks);

// Takes `steps` halted steps at once, as that many single steps would: the
// counters advance by the skipped clocks, DIV and TIMA count their
// increments and the sound samples due meanwhile are made. An ordinary step must follow (it sets the LCD-off STAT mode
// bits from the line clock).
void takeHaltedSteps(Machine& machine, int32_t steps, int32_t clocks);

// In a frame run, where nothing looks between two steps: the halted steps
// before the next one that must be an ordinary step, at most `limit`. The
// LCD events that request nothing and see only the LCD's registers (the
// end of the OAM scan, the line's drawing, the quiet mode events) are taken
// inside, each on its own step; the other counters take the stretch at the
// end. With the LCD off, as haltedStepsBeforeEvent and takeHaltedSteps.
int32_t takeHaltedStretch(Machine& machine, int32_t clocks, int32_t limit);

// Lowers a countdown that reloads with `period` each time it runs out by
// `total` clocks taken in steps no longer than the period; returns the
// number of expiries. The counter must be above 0 and ends in (0, period].
int32_t advancePeriodic(int32_t& counter, int32_t total, int32_t period);

}  // namespace velnor
