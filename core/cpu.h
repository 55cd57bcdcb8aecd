// The SM83 instruction set: one instruction per call, its cost left in the
// application's stepClocks.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

extern const uint8_t opcodeClocks[256];
extern const uint8_t cbOpcodeClocks[256];

void executeInstruction(Machine& machine);

}  // namespace velnor
