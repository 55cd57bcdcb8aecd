// No controller, MBC1, MBC2, MBC5 and the Pocket Camera. Controllers only
// re-point the page table; every ROM window goes through rom_window.h.
#include "cart/mbc_standard.h"

#include "cart/bank_tables.h"
#include "cart/cartridge_info.h"
#include "cart/mappers.h"
#include "cart/rom_window.h"
#include "records/machine.h"

namespace velnor {

namespace {

uint32_t maskOf(const Machine& m) { return romMask(m.cartInfo->romSizeCode); }
int topRomOf(const Machine& m) { return topRomBank(m.cartInfo->romSizeCode); }
int topRamOf(const Machine& m) { return topRamBank(m.cartInfo->ramSizeCode); }

void selectRamBank(Machine& m, int bank) {
    m.ramBank = bank;
    mapRamBank(m, bank);
}

// Mode 0 bank: the low register is kept whole, so a large low value
// overlaps the high bits through the OR before masking.
void mapMbc1Mode0(Machine& m) {
    m.romBank = m.romBankLow | m.romBankHigh << 5;
    uint32_t base = (static_cast<uint32_t>(m.romBankLow) << 14) |
                    (static_cast<uint32_t>(m.romBankHigh) << 19);
    mapRomBank(m, base & maskOf(m));
}

void mapMbc5(Machine& m) {
    m.romBank = m.romBankLow | m.romBankHigh << 8;
    mapRomBank(m, (static_cast<uint32_t>(m.romBank) << 14) & maskOf(m));
}

}  // namespace

void writeRamEnable(Machine& m, uint8_t value) { m.ramEnabled = (value & 0x0A) == 0x0A; }

// Plain ROM cartridges, and the 32 KiB game-select wiring of some
// unlicensed multicarts: the second write to 0x6000 picks the game.
void writeNone(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0xA000) {
        storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x4000) {
        if (m.cartInfo->mbcFamily == FamilyNone) return;
        int bank = value ? value : 1;
        m.romBank = bank;
        mapRomBank(m, uint64_t{m.romBankHigh} * 0x8000 + uint64_t(bank) * 0x4000);
    } else if (address < 0x6000) {
        selectRamBank(m, value & 3);
    } else {
        m.multicart.latchCount += 1;
        if (m.multicart.latchCount == 2 && m.cartInfo->romSizeCode > 1) {
            m.romBankHigh = value;
            mapRomPages(m, 0, 8, uint64_t{value} * 0x8000);
        }
    }
}

void writeMbc1(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0xA000) {
        storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x4000) {
        int bank = value ? value : 1;
        if (m.mbcMode == 0) {
            m.romBankLow = static_cast<uint16_t>(bank);
            mapMbc1Mode0(m);
        } else {
            m.romBank = bank;
            mapRomBank(m, (static_cast<uint32_t>(bank) << 14) & maskOf(m));
        }
    } else if (address < 0x6000) {
        if (m.mbcMode == 0) {
            if (((value & 3) << 5 | m.romBankLow) > topRomOf(m)) return;
            m.romBankHigh = value & 3;
            mapMbc1Mode0(m);
        } else {
            if (m.cartInfo->ramSizeCode <= 2) return;
            selectRamBank(m, clampBank(value & 3, topRamOf(m)));
        }
    } else {
        m.mbcMode = value & 1;
    }
}

// The 512 bytes of RAM are the memory image at 0xA000; values are kept as
// written, all eight bits.
void writeMbc2(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0xA000) {
        storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        if ((address & 0x100) == 0) m.ramEnabled = (value & 0x0F) == 0x0A;
    } else if (address < 0x4000) {
        int bank = value & 0x0F;
        bank = clampBank(bank ? bank : 1, topRomOf(m));
        m.romBank = bank;
        mapRomBank(m, uint64_t(bank) * 0x4000);
    }
}

void writeMbc5(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0xA000) {
        storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x3000) {
        m.romBankLow = value;  // bank 0 is a valid choice here
        mapMbc5(m);
    } else if (address < 0x4000) {
        m.romBankHigh = value & 1;
        mapMbc5(m);
    } else if (address < 0x6000) {
        // On rumble boards bit 3 drives the motor instead of a RAM line.
        if (m.cartInfo->hasRumble) {
            if (value & 0x08) m.rumbleFrames = 4;
            value &= 7;
        }
        if (m.cartInfo->ramSizeCode > 2) selectRamBank(m, clampBank(value & 0x0F, topRamOf(m)));
    }
}

void writeCamera(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0xA000) {
        // Writes to the selected sensor registers have no effect on the
        // picture (nothing is captured) and must not reach the save RAM.
        if (m.camera.registersSelected) return;
        storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x4000) {
        int bank = clampBank(value ? value : 1, topRomOf(m));
        m.romBank = bank;
        mapRomBank(m, uint64_t(bank) * 0x4000);
    } else if (address < 0x6000) {
        if (value == 0x10) {
            m.camera.registersSelected = 1;
        } else {
            m.camera.registersSelected = 0;
            selectRamBank(m, clampBank(value & 0x0F, topRamOf(m)));
        }
    }
}

// No capture ever runs: the status register reads 0, the rest 0xFF.
bool readCamera(Machine& m, uint16_t address, uint8_t& value) {
    if (!m.camera.registersSelected) return false;
    value = address == 0xA000 ? 0x00 : 0xFF;
    return true;
}

}  // namespace velnor
