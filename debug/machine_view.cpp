/*
 * Answers the debugger's questions about a machine from its page table and memory buffers. A bank
 * number is derived from where a page pointer lands inside its buffer, and a pointer outside the
 * buffer counts as bank 0. pokeByte is the exception to the reading: it goes through the bus and
 * can change the machine.
 */
#include "debug/machine_view.h"

#include "core/bus.h"
#include "records/machine.h"

namespace velnor {

namespace {

// Offset of a page-table target inside a buffer, or -1 outside it.
long offsetIn(const uint8_t* target, const uint8_t* buffer, unsigned long size) {
    if (!buffer || target < buffer || target >= buffer + size) return -1;
    return target - buffer;
}

}  // namespace

uint8_t peekByte(const Machine& machine, uint16_t address) {
    const unsigned a = address;
    uint8_t byte = pageByte(machine, address);
    if (machine.sintax.romXor != 0 && (a & 0xC000) == 0x4000) byte ^= machine.sintax.romXor;
    return byte;
}

int mappedBank(const Machine& machine, uint16_t address) {
    const uint8_t* page = machine.readPage[address >> 12];
    long offset;
    if (address < 0x8000) {
        offset = offsetIn(page, machine.rom, machine.romBufferBytes);
        // A page at offset 0xC000 of the ROM buffer gives 0xC000 >> 14 = 3. The shift also drops
        // the position inside the 16 KiB bank, so a page at 0xD000 is still bank 3.
        return offset < 0 ? 0 : static_cast<int>(offset >> 14);
    }
    if (address < 0xA000) return (offset = offsetIn(page, machine.vram, 0x4000)) < 0 ? 0 : int(offset >> 13);
    if (address < 0xC000)
        return (offset = offsetIn(page, machine.cartRam, 0x20000)) < 0 ? 0 : int(offset >> 13);
    if (address >= 0xD000 && address < 0xE000)
        return (offset = offsetIn(page, machine.wram, 0x8000)) < 0 ? 0 : int(offset >> 12);
    return 0;
}

const uint8_t* videoRam(const Machine& machine, int bank) {
    if (!machine.cgbMode && bank == 0) return machine.memory + 0x8000;
    return machine.vram + (bank & 1) * 0x2000;
}

void pokeByte(Machine& machine, uint16_t address, uint8_t value) {
    storeByte(machine, address, value);
}

uint8_t flagsByte(const Machine& machine) {
    return static_cast<uint8_t>(machine.flagZ << 7 | machine.flagN << 6 | machine.flagH << 5 |
                                machine.flagC << 4);
}

}  // namespace velnor
