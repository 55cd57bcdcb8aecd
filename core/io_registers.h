// The bus's stores from 0xC000 up: the echo mirror of work RAM and the I/O
// registers with their side effects.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

// True when the write was taken as a register write (nothing more to
// store); false when the caller stores the byte through the page table.
// Echo-RAM writes land on both sides of the mirror and return false.
bool ioWrite(Machine& machine, uint16_t address, uint8_t value);

}  // namespace velnor
