// The cartridge controller in front of the bus: every data read and write of
// the CPU enters here and is dispatched on the machine's mapper kinds.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

void mapperWrite(Machine& machine, uint16_t address, uint8_t value);
uint8_t mapperRead(Machine& machine, uint16_t address);
void storeAboveRom(Machine& machine, uint16_t address, uint8_t value);
void updateMbc3Clock(Machine& machine);
void clearMapperState(Machine& machine);

}  // namespace velnor
