// Pirate and multicart boards whose hardware the header does not describe:
// Rockman 99, the MBC1 collections, the game-select multicarts, MMM01, and
// the Li Cheng and Sintax boards. Multicart game selects re-point the whole
// ROM area to a 32 KiB slice of the image.
#include <cstdio>

#include "cart/controllers.h"
#include "cart/mbc_standard.h"
#include "records/shared.h"
#include "records/page_table.h"
#include "common/messages.h"

namespace velnor {

namespace {

int nonZero(int bank) { return bank ? bank : 1; }

}  // namespace

// Bank numbers above the chip fold down by 8 (the board ignores one line).
void writeRockman99(Machine& m, uint16_t address, uint8_t value) {
    if (inRamWindow(address)) return storeCartRam(m, address, value);
    if (address < 0x2000 || address >= 0x4000) return;
    int bank = nonZero(value & 0x1F);
    if (bank > topRomBankOf(m)) bank -= 8;
    m.romBank = bank;
    mapMaskedRomBank(m, static_cast<uint32_t>(bank));
}

// Four games of 256 KiB: a 4-bit bank inside the game chosen at 0x4000 or
// 0x5FFF.
void writeMbc1Collection(Machine& m, uint16_t address, uint8_t value) {
    if (inRamWindow(address)) return storeCartRam(m, address, value);
    if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x4000) {
        m.romBank = nonZero(value & 0x0F) | m.romBankHigh << 4;
        mapMaskedRomBank(m, static_cast<uint32_t>(m.romBank));
    } else if (address == 0x4000 || address == 0x5FFF) {
        m.romBankLow = 0;
        m.romBankHigh = value & 3;
        mapGameSlice(m, uint64_t{m.romBankHigh} * 0x40000);
    } else if (address >= 0x6000) {
        m.mbcMode = value & 1;  // recorded only
    }
}

// The menu picks the game with up to three writes to 0x4000; later ones
// are RAM bank selects like the rest of 0x4000-0x5FFF.
void writeMulticart4000(Machine& m, uint16_t address, uint8_t value) {
    if (inRamWindow(address)) return storeCartRam(m, address, value);
    if (address < 0x2000 || address >= 0x6000) return;
    if (address < 0x4000) {
        int bank = nonZero(value & 0x1F);
        m.romBank = bank;
        mapRomBank(m, ((uint64_t{m.romBankHigh} + bank) * 0x4000) & romMaskOf(m));
    } else if (address == 0x4000 && m.multicart.latchCount < 3) {
        m.multicart.latchCount += 1;
        m.romBankLow = 0;
        m.romBankHigh = value & 0x1F;
        mapGameSlice(m, uint64_t{m.romBankHigh} * 0x4000);
    } else {
        selectRamWindow(m, value & 3);
    }
}

// The game base is chosen once per reset by the first write to 0x5FFF.
void writeMmm01(Machine& m, uint16_t address, uint8_t value) {
    if (inRamWindow(address)) return storeCartRam(m, address, value);
    if (address < 0x2000 || address >= 0x6000) return;
    if (address < 0x4000) {
        int bank = nonZero(value);
        m.romBank = bank;
        mapRomBank(m, ((uint64_t{m.romBankHigh} + bank) * 0x4000) & romMaskOf(m));
    } else if (address == 0x5FFF && m.multicart.latchCount == 0) {
        m.multicart.latchCount = 1;
        m.romBankLow = 0;
        m.romBankHigh = value & 0x2F;
        mapGameSlice(m, uint64_t{m.romBankHigh} * 0x4000);
    } else if (m.cartInfo->ramSizeCode > 2) {
        selectRamWindow(m, clampBank(value & 3, topRamBankOf(m)));
    }
}

// Two games: the second starts at bank 0x11.
void writeMulticart5000(Machine& m, uint16_t address, uint8_t value) {
    if (inRamWindow(address)) return storeCartRam(m, address, value);
    if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x4000) {
        m.romBank = nonZero(value & 0x0F) + m.romBankHigh;
        mapMaskedRomBank(m, static_cast<uint32_t>(m.romBank));
    } else if (address == 0x5000) {
        m.romBankLow = 0;
        m.romBankHigh = (value & 3) == 2 ? 0x11 : value & 3;
        mapGameSlice(m, uint64_t{m.romBankHigh} * 0x4000);
    } else if (address >= 0x6000) {
        m.mbcMode = value & 1;
    }
}

// The menu unlocks its game select at 0xA100 with 0xC0 in a RAM enable
// write; 0xC0 written there then ends the menu with the game kept.
void writeMulticartA100(Machine& m, uint16_t address, uint8_t value) {
    if (address == 0xA100 && m.shared->a100MenuEnabled && m.multicart.latchCount == 0) {
        m.romBankLow = 0;
        if (value == 1) m.romBankHigh = 2;
        else if (value == 0xC0) m.multicart.latchCount = 1;
        else m.romBankHigh = 0x42;
        mapGameSlice(m, uint64_t{m.romBankHigh} * 0x4000);
        return;
    }
    if (inRamWindow(address)) return storeCartRam(m, address, value);
    if (address < 0x2000) {
        writeRamEnable(m, value);
        m.shared->a100MenuEnabled = (value & 0xC0) == 0xC0;
    } else if (address < 0x4000) {
        int bank = (nonZero(value & 0x7F) + m.romBankHigh) & 0xFF;
        m.romBank = bank;
        mapMaskedRomBank(m, static_cast<uint32_t>(bank));
    } else if (address < 0x6000) {
        if (m.cartInfo->ramSizeCode > 2) selectRamWindow(m, clampBank(value & 3, topRamBankOf(m)));
    }
}

// MBC5 whose ROM bank register answers only at 0x2000-0x2100.
void writeLiCheng(Machine& m, uint16_t address, uint8_t value) {
    if (address > 0x2100 && address < 0x3000) return;
    writeMbc5(m, address, value);
}

// The Sintax boards wire the bank register's bits in a different order
// for each mode; modes not listed pass the value unchanged.
uint8_t sintaxPermute(uint8_t value, int mode) {
    struct Row {
        int mode;
        uint8_t source[8];  // input bit for output bits 7..0
    };
    static constexpr Row kRows[] = {
        {0x0, {7, 0, 5, 6, 3, 4, 1, 2}}, {0x1, {0, 1, 6, 7, 4, 5, 2, 3}},
        {0x5, {7, 6, 1, 0, 3, 2, 5, 4}}, {0x7, {2, 0, 3, 1, 5, 4, 7, 6}},
        {0x9, {4, 5, 2, 3, 0, 1, 6, 7}}, {0xB, {2, 3, 0, 1, 6, 7, 4, 5}},
        {0xD, {1, 0, 7, 6, 5, 4, 3, 2}},
    };
    for (const Row& row : kRows) {
        if (row.mode != mode) continue;
        uint8_t out = 0;
        for (int k = 0; k < 8; ++k) out |= ((value >> row.source[7 - k]) & 1) << k;
        return out;
    }
    return value;
}

void sintaxSelectXor(Machine& m, uint8_t rawValue) {
    m.sintax.romXor = m.sintax.xorValues[rawValue & 3];
}

namespace {

void writeSintaxBank(Machine& m, uint8_t raw) {
    m.romBankLow = sintaxPermute(raw, m.sintax.mode & 0x0F);
    sintaxSelectXor(m, raw);
    m.romBank = m.romBankLow | m.romBankHigh << 8;
    mapMaskedRomBank(m, static_cast<uint32_t>(m.romBank));
}

bool knownSintaxMode(uint8_t value) {
    switch (value & 0x0F) {
    case 0x0: case 0x1: case 0x5: case 0x7: case 0x9: case 0xB: case 0xD: return true;
    default: return false;
    }
}

}  // namespace

// MBC5 with scrambled bank numbers and XOR-ed reads of the switchable bank.
// The first write to 0x5000-0x5FFF chooses the scramble; the mode survives
// resets, so from then on those writes select RAM banks.
void writeSintax(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0x2000 && address < 0x3000) {
        writeSintaxBank(m, value);
    } else if (address >= 0x5000 && address < 0x6000 && m.sintax.mode == 0) {
        if (!knownSintaxMode(value)) {
            char text[80];
            std::snprintf(text, sizeof text, "Unknown Sintax Mode %X Addr %X - probably won't work!",
                          unsigned{value}, unsigned{address});
            showMessage(*m.shared, text);
        }
        m.sintax.mode = value;
        writeSintaxBank(m, 1);
    } else if (address >= 0x6000 && address < 0x8000) {
        if (address < 0x7000) return;
        int n = (address >> 4) & 0x0F;
        if (n >= 2 && n <= 5) m.sintax.xorValues[n - 2] = value;
        if (m.sintax.romXor == 0) sintaxSelectXor(m, 0);
    } else {
        writeMbc5(m, address, value);
    }
}

bool readSintax(Machine& m, uint16_t address, uint8_t& value) {
    if ((address & 0xC000) != 0x4000) return false;
    value = pageByte(m, address) ^ m.sintax.romXor;
    return true;
}

}  // namespace velnor
