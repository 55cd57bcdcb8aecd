// The cartridge controller: the bus hands it the writes that reach a
// cartridge and the data reads of its two windows, dispatched on the
// machine's mapper kinds.
#pragma once

#include <cstdint>

#include "cart/battery.h"
#include "records/machine.h"

namespace velnor {

// The controller's side of a CPU write: only 0x0000-0x7FFF and the RAM
// window 0xA000-0xBFFF arrive here (the bus stores everything else).
void mapperWrite(Machine& machine, uint16_t address, uint8_t value);
// The read hook of mapperReadKind for a data read of the ROM window
// (0x0000-0x7FFF) or of the RAM window (0xA000-0xBFFF): true with `value`
// when the controller answers, false for a plain read of the page table.
// The bus asks only inside the window (mapperRead, core/bus.h).
bool romWindowRead(Machine& machine, uint16_t address, uint8_t& value);
bool ramWindowRead(Machine& machine, uint16_t address, uint8_t& value);
// Whether the machine's controller has a read hook for the window at all;
// a window without one reads plainly from the page table.
bool romWindowHooked(const Machine& machine);
bool ramWindowHooked(const Machine& machine);
void updateMbc3Clock(Machine& machine);
void clearMapperState(Machine& machine);

// A RAM-window write the controller does not intercept: cartridge RAM
// through the page table. The battery data changes with it.
inline void storeCartRam(Machine& machine, uint16_t address, uint8_t value) {
    markBatteryDirty(machine);
    machine.readPage[address >> 12][address & 0xFFF] = value;
}

}  // namespace velnor
