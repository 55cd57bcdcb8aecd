// The four sound generators and the mixer.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

void resetSound(Machine& machine);
void writeSoundRegister(Machine& machine, uint16_t address, uint8_t value);
void soundSampleStep(Machine& machine);

}  // namespace velnor
