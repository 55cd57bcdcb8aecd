// Write handlers and read hooks of the unlicensed and multicart boards and
// of the clock and sensor controllers (HuC3, MBC7, TAMA5), with the window
// helpers they share. A handler sees the writes that reach a cartridge:
// 0x0000-0x7FFF and the RAM window 0xA000-0xBFFF.
#pragma once

#include <cstdint>

#include "cart/bank_tables.h"
#include "cart/cartridge_info.h"
#include "cart/mappers.h"
#include "cart/rom_window.h"
#include "records/machine.h"

namespace velnor {

// Unlicensed and multicart boards.
void writeRockman99(Machine& machine, uint16_t address, uint8_t value);
void writeMbc1Collection(Machine& machine, uint16_t address, uint8_t value);
void writeMulticart4000(Machine& machine, uint16_t address, uint8_t value);
void writeMmm01(Machine& machine, uint16_t address, uint8_t value);
void writeMulticart5000(Machine& machine, uint16_t address, uint8_t value);
void writeMulticartA100(Machine& machine, uint16_t address, uint8_t value);
void writeLiCheng(Machine& machine, uint16_t address, uint8_t value);
void writeSintax(Machine& machine, uint16_t address, uint8_t value);
bool readSintax(Machine& machine, uint16_t address, uint8_t& value);
void sintaxSelectXor(Machine& machine, uint8_t rawValue);
uint8_t sintaxPermute(uint8_t value, int mode);

// Clock and sensor controllers.
void writeHuC3(Machine& machine, uint16_t address, uint8_t value);
bool readHuC3(Machine& machine, uint16_t address, uint8_t& value);
void updateHuC3Clock(Machine& machine);
void writeMbc7(Machine& machine, uint16_t address, uint8_t value);
bool readMbc7(Machine& machine, uint16_t address, uint8_t& value);
void writeTama5(Machine& machine, uint16_t address, uint8_t value);
bool readTama5(Machine& machine, uint16_t address, uint8_t& value);
void updateTama5Clock(Machine& machine);

inline bool inRamWindow(uint16_t address) { return address >= 0xA000 && address < 0xC000; }

inline uint32_t romMaskOf(const Machine& m) { return romMask(m.cartInfo->romSizeCode); }
inline int topRomBankOf(const Machine& m) { return topRomBank(m.cartInfo->romSizeCode); }
inline int topRamBankOf(const Machine& m) { return topRamBank(m.cartInfo->ramSizeCode); }

// 0x4000-0x7FFF from bank << 14 under the ROM mask.
inline void mapMaskedRomBank(Machine& m, uint32_t bank) {
    mapRomBank(m, (uint64_t{bank} << 14) & romMaskOf(m));
}

// Pages 0-7 to the 32 KiB game slice at `base`; multicart game bases are
// never masked (the window helper still keeps them inside the image).
inline void mapGameSlice(Machine& m, uint64_t base) { mapRomPages(m, 0, 8, base); }

inline void selectRamWindow(Machine& m, int bank) {
    m.ramBank = bank;
    mapRamBank(m, bank);
}

}  // namespace velnor
