// What the debugger shows of a machine, read without side effects: bytes
// peeked through the page table, the bank switched in at an address, the
// flags register as the CPU would push it.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

// The byte the CPU would see at `address`, without computing a register or
// ending a Super GB packet: the page table's byte, with the ROM XOR of
// scrambling boards applied to the switchable ROM bank as a fetch applies it.
uint8_t peekByte(const Machine& machine, uint16_t address);

// The bank mapped at `address`: the ROM bank (0x0000-0x7FFF), the video RAM
// bank, the cartridge RAM bank or the work RAM bank, from where the page
// table points; 0 for everything that has no banks.
int mappedBank(const Machine& machine, uint16_t address);

// Video RAM bank 0 or 1 (8 KiB). A monochrome machine keeps its one bank
// in the address-space image; its bank 1 reads as zeros.
const uint8_t* videoRam(const Machine& machine, int bank);

// A write as the CPU makes it, through the bus: a controller sees its
// registers written, an I/O register its side effects (the memory viewer).
void pokeByte(Machine& machine, uint16_t address, uint8_t value);

// F as PUSH AF stores it: Z N H C in bits 7-4.
uint8_t flagsByte(const Machine& machine);

}  // namespace velnor
