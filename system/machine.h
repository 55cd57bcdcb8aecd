// Making a machine: construct the record, allocate its buffers, reset it as
// the power switch or the reset command does, and release it again.
#pragma once

#include "records/machine.h"

namespace velnor {

struct App;

void constructMachine(Machine& machine, App* app);
bool allocateMachineMemory(Machine& machine);
void resetMachine(Machine& machine, int fullReset);
// Step of the reset: Color, Super GB or both, from the system kind, the
// border setting and the header (system/machine_modes.cpp).
void chooseMachineModes(Machine& machine, int fullReset);
void resetCpuRegisters(Machine& machine);
void resetMemoryMap(Machine& machine);
void releaseMachine(Machine& machine);

// The creation order of the shell: allocate the record, construct, allocate
// the buffers and the frame buffers. Null when memory ran out (the caller
// shows "Error: Not enough memory!").
Machine* createMachine(App& app);
void destroyMachine(Machine* machine);

}  // namespace velnor
