// The cartridge controller: every data read of the CPU and the writes that
// reach a cartridge enter here and are dispatched on the machine's mapper
// kinds.
#pragma once

#include <cstdint>

#include "cart/battery.h"
#include "records/machine.h"

namespace velnor {

// The controller's side of a CPU write: only 0x0000-0x7FFF and the RAM
// window 0xA000-0xBFFF arrive here (the bus stores everything else).
void mapperWrite(Machine& machine, uint16_t address, uint8_t value);
uint8_t mapperRead(Machine& machine, uint16_t address);
void updateMbc3Clock(Machine& machine);
void clearMapperState(Machine& machine);

// A RAM-window write the controller does not intercept: cartridge RAM
// through the page table. The battery data changes with it.
inline void storeCartRam(Machine& machine, uint16_t address, uint8_t value) {
    markBatteryDirty(machine);
    machine.readPage[address >> 12][address & 0xFFF] = value;
}

}  // namespace velnor
