// The byte the 16-entry page table maps at an address: what the CPU sees
// there when nothing computes the value (no register, no cheat, no
// controller read).
#pragma once

#include <cstdint>

#include "records/machine.h"

namespace velnor {

[[gnu::always_inline]] inline uint8_t pageByte(const Machine& machine, uint16_t address) {
    // Shifted as a 32-bit value: a 16-bit shift costs an extra mask.
    const unsigned a = address;
    return machine.readPage[a >> 12][a & 0xFFF];
}

}  // namespace velnor
