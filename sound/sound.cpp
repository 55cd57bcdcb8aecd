/*
 * Makes no samples: a register write just stores its byte in machine memory.
 */
#include "sound/sound.h"

#include "core/machine.h"

namespace velnor {

void resetSound(Machine&) {}
void writeSoundRegister(Machine& m, uint16_t address, uint8_t value) { m.memory[address] = value; }
void soundSampleStep(Machine&) {}

}  // namespace velnor
