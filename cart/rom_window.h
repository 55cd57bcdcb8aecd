// The one rule for every bank window: a window base is taken modulo the ROM
// buffer size and moved back so the whole window lies inside the buffer.
// Buffers below 8 MiB are a power of two, so this is the mirroring a real
// cartridge bus gives when a header claims more ROM than the chip holds.
#pragma once

#include <cstdint>

#include "records/machine.h"

namespace velnor {

// Until a ROM is loaded the rom pages read from a blank 64 KiB image, so a
// machine can be reset and stepped without one.
inline uint8_t* blankRomImage() {
    static uint8_t blank[0x10000] = {};
    static bool filled = [] {
        for (uint8_t& b : blank) b = 0xFF;
        return true;
    }();
    (void)filled;
    return blank;
}

inline uint8_t* romWindow(const Machine& machine, uint64_t base, uint32_t span) {
    uint32_t size = machine.romBufferBytes;
    if (size == 0 || !machine.rom) return blankRomImage();
    uint64_t offset = base % size;
    if (offset + span > size) offset = size - span;
    return machine.rom + offset;
}

// Points `pageCount` 4 KiB pages from `firstPage` at the rom from `base`.
inline void mapRomPages(Machine& machine, int firstPage, int pageCount, uint64_t base) {
    uint8_t* window = romWindow(machine, base, static_cast<uint32_t>(pageCount) * 0x1000);
    for (int i = 0; i < pageCount; ++i) machine.readPage[firstPage + i] = window + i * 0x1000;
}

// 0x4000-0x7FFF.
inline void mapRomBank(Machine& machine, uint64_t base) { mapRomPages(machine, 4, 4, base); }

// 0xA000-0xBFFF: 8 KiB bank of the 128 KiB cartRam buffer.
inline void mapRamBank(Machine& machine, int bank) {
    uint8_t* window = machine.cartRam + (static_cast<uint32_t>(bank) & 15) * 0x2000;
    machine.readPage[10] = window;
    machine.readPage[11] = window + 0x1000;
}

}  // namespace velnor
