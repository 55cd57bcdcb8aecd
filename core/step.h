// One step of a machine: an instruction (or an idle slot) and everything the
// clocks it took advance: timers, LCD modes, serial, drawing, sound and
// interrupts.
#pragma once

namespace velnor {

struct Machine;

void stepMachine(Machine& machine);
void dispatchInterrupt(Machine& machine);
bool isDrawnFrame(const Machine& machine);

}  // namespace velnor
