// The event deadline of a running CPU. Between two events an instruction
// changes no counter's outcome: it only lowers the countdowns of DIV, the
// timer, the LCD modes, the delayed line and STAT interrupt and the sound
// samples. The step then only subtracts its clocks from one budget, the
// distance to the nearest event, and adds them to a lag; the counters take
// the lag in closed form (DIV and TIMA counting their increments, the
// sound making the samples due) when the budget runs out and before every
// access that can see or change them: a read or write of 0xFF00-0xFF7F, a
// speed switch, the end of the frame.
#pragma once

#include <cstdint>

#include "records/shared.h"
#include "records/machine.h"
#include "sound/sound.h"

namespace velnor {

// Clocks (after the speed shift) before the first step on which any
// counter runs out (with the LCD off: the frame's end); 0 when the next
// step must be an ordinary one (the first step after the LCD's switch-off,
// a serial transfer or the Super GB timer running, a counter out of its
// usual range).
int32_t eventBudget(const Machine& machine);

// The clocks of the steps taken since the counters were last brought up to
// date: the budget spent since then.
[[gnu::always_inline]] inline int32_t lagClocks(const StepValues& step) {
    return step.budgetAtCatchUp - step.eventBudget;
}

// The lag taken by the counters, as that many clocks of ordinary steps.
void catchUpCounters(Machine& machine);

// Before an access that sees the counters: they are brought up to date.
// The budget still holds (the lag only moved into the counters).
[[gnu::always_inline]] inline void catchUpLag(Machine& machine) {
    if (lagClocks(machine.shared->step) != 0) catchUpCounters(machine);
}

// The budget set anew (0: ordinary steps), the lag kept as it stands.
[[gnu::always_inline]] inline void setEventBudget(StepValues& step, int32_t budget) {
    step.budgetAtCatchUp += budget - step.eventBudget;
    step.eventBudget = budget;
}

// Before an access that can change what the budget was taken from (the
// timer, the LCD switch, a serial transfer, the Super GB receiver, the
// speed): the counters are brought up to date and the budget is asked
// again after the step.
[[gnu::always_inline]] inline void syncCounters(Machine& machine) {
    setEventBudget(machine.shared->step, 0);
    catchUpLag(machine);
}

// A run of instructions under the event deadline (core/step.cpp) skips the
// interrupt test and the checks for a halted or stalled CPU. Whatever can
// change their outcome (EI, RETI, HALT, an interrupt request, a write to IF
// or IE, a speed switch) ends the run: the step it happens on is an
// ordinary one, and the budget is asked again after it.
[[gnu::always_inline]] inline void endInstructionRun(Machine& machine) {
    setEventBudget(machine.shared->step, 0);
}

// Samples due: made now, or counted to be made later in one run. Nothing
// but the sound registers and the mixer sees the generators, so the
// samples may wait for the next access to them.
inline void addSamples(Machine& machine, int32_t count) {
    StepValues& step = machine.shared->step;
    if (step.deferSamples) step.samplesDue += count;
    else soundSampleSteps(machine, count);
}

// Before a sound register (0xFF10-0xFF3F) is read or written, a copy or a
// direct store reaches them, or the run ends: the samples that wait are
// made.
[[gnu::always_inline]] inline void makeDueSamples(Machine& machine) {
    StepValues& step = machine.shared->step;
    if (step.samplesDue == 0) return;
    const int32_t count = step.samplesDue;
    step.samplesDue = 0;
    soundSampleSteps(machine, count);
}

[[gnu::always_inline]] inline bool soundRegister(uint16_t address) {
    return static_cast<unsigned>(address - 0xFF10) < 0x30u;
}

}  // namespace velnor
