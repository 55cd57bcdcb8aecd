// One step of a machine: an instruction (or an idle slot) and everything the
// clocks it took advance: timers, LCD modes, serial, drawing, sound and
// interrupts.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

// The longest step (a taken CALL), in clocks before the speed shift; at
// double speed a step is shorter still.
constexpr int32_t kLongestStepClocks = 24;

// One step; while the CPU is halted (and the session does not ask for single
// steps) also the halted steps before the next event, taken at once. Takes
// at most maxSteps steps and returns how many it took.
constexpr int kNoStepLimit = 1 << 30;
int stepMachine(Machine& machine, int maxSteps = kNoStepLimit);
// Steps until the machine's frame counter turns positive (the end of a
// frame) or a finished frame waits to be handed out (framesReady); returns
// the steps taken. The same steps as stepMachine in a loop; unless the session
// asks for single steps, a running CPU's steps between two events only
// count their clocks (core/event_deadline.h).
int64_t stepMachineUntilFrame(Machine& machine);
void dispatchInterrupt(Machine& machine);
bool isDrawnFrame(const Machine& machine);

}  // namespace velnor
