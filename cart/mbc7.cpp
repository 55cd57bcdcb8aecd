// MBC7: a two-axis tilt sensor and a serial EEPROM of 256 16-bit words,
// both read through the RAM window. The game drives the EEPROM's chip
// select, clock and data lines by writing 0xA080; the words live in the
// memory image from 0xA000, high byte first, where the battery file finds
// them.
#include "cart/battery.h"
#include "cart/controllers.h"
#include "records/shared.h"

namespace velnor {

namespace {

enum EepromState : int32_t {
    EepromIdle = 0,
    EepromCode = 1,     // reading the 2-bit command
    EepromAddress = 2,  // reading the 8-bit word address
    EepromData = 3,     // reading data (or the read's dummy bit)
    EepromShiftOut = 4,
    EepromWritePending = 5,  // done at the next chip-select rise
};

uint16_t word(const Machine& m, int n) {
    const int at = 0xA000 + 2 * (n & 0xFF);
    return static_cast<uint16_t>(m.memory[at] << 8 | m.memory[at + 1]);
}

void setWord(Machine& m, int n, uint16_t value) {
    const int at = 0xA000 + 2 * (n & 0xFF);
    m.memory[at] = static_cast<uint8_t>(value >> 8);
    m.memory[at + 1] = static_cast<uint8_t>(value);
}

void fillWords(Machine& m, uint16_t value) {
    for (int n = 0; n < 256; ++n) setWord(m, n, value);
    markBatteryDirty(m);
}

// Bits 7-6 of the address carry the sub-command of code 0.
int subCommand(const Machine& m) { return (m.mbc7.address >> 6) & 3; }

void chipSelectRise(Machine& m) {
    if (m.mbc7.state == EepromWritePending) {
        if (m.mbc7.writeEnable) {
            setWord(m, m.mbc7.address, static_cast<uint16_t>(m.mbc7.buffer));
            markBatteryDirty(m);
        }
        m.mbc7.state = EepromIdle;
        m.mbc7.dataOut = 1;  // ready
    } else {
        m.mbc7.idle = 1;
        m.mbc7.state = EepromIdle;
    }
}

void dataStep(Machine& m) {
    switch (m.mbc7.code) {
    case 0:  // write enable/disable, write all, erase all
        if (m.mbc7.count != 16) return;
        switch (subCommand(m)) {
        case 0: m.mbc7.writeEnable = 0; m.mbc7.state = EepromIdle; break;
        case 1:
            if (m.mbc7.writeEnable) {
                fillWords(m, static_cast<uint16_t>(m.mbc7.buffer));
                m.mbc7.state = EepromWritePending;
            }
            break;
        case 2:
            if (m.mbc7.writeEnable) {
                fillWords(m, 0xFFFF);
                m.mbc7.state = EepromWritePending;
            }
            break;
        default: m.mbc7.writeEnable = 1; m.mbc7.state = EepromIdle; break;
        }
        m.mbc7.count = 0;
        return;
    case 1:  // write: busy until the chip select rises
        if (m.mbc7.count != 16) return;
        m.mbc7.count = 0;
        m.mbc7.state = EepromWritePending;
        m.mbc7.dataOut = 0;
        return;
    case 2:  // read: one dummy bit, then the word shifts out
        if (m.mbc7.count != 1) return;
        m.mbc7.state = EepromShiftOut;
        m.mbc7.count = 0;
        m.mbc7.buffer = word(m, m.mbc7.address);
        return;
    default:  // erase: written as 0xFFFF at the next chip-select rise
        if (m.mbc7.count != 16) return;
        m.mbc7.count = 0;
        m.mbc7.state = EepromWritePending;
        m.mbc7.dataOut = 0;
        m.mbc7.buffer = 0xFFFF;
        return;
    }
}

void clockRise(Machine& m, int data) {
    if (m.mbc7.idle) {
        if (data) {  // start bit
            m.mbc7.idle = 0;
            m.mbc7.count = 0;
            m.mbc7.state = EepromCode;
        }
        return;
    }
    if (m.mbc7.state < EepromCode || m.mbc7.state > EepromData) return;
    // The shift register runs on across commands; only its low bits count.
    m.mbc7.buffer = static_cast<int32_t>(static_cast<uint32_t>(m.mbc7.buffer) << 1 |
                                          static_cast<uint32_t>(data));
    m.mbc7.count += 1;
    if (m.mbc7.state == EepromCode) {
        if (m.mbc7.count != 2) return;
        m.mbc7.state = EepromAddress;
        m.mbc7.count = 0;
        m.mbc7.code = m.mbc7.buffer & 3;
    } else if (m.mbc7.state == EepromAddress) {
        if (m.mbc7.count != 8) return;
        m.mbc7.state = EepromData;
        m.mbc7.count = 0;
        m.mbc7.address = m.mbc7.buffer & 0xFF;
        if (m.mbc7.code == 0 && subCommand(m) == 0) {
            m.mbc7.writeEnable = 0;
            m.mbc7.state = EepromIdle;
        } else if (m.mbc7.code == 0 && subCommand(m) == 3) {
            m.mbc7.writeEnable = 1;
            m.mbc7.state = EepromIdle;
        }
    } else {
        dataStep(m);
    }
}

void clockFall(Machine& m) {
    if (m.mbc7.state != EepromShiftOut) return;
    m.mbc7.dataOut = (m.mbc7.buffer >> 15) & 1;
    m.mbc7.buffer = static_cast<int32_t>(static_cast<uint32_t>(m.mbc7.buffer) << 1);
    m.mbc7.count += 1;
    if (m.mbc7.count == 16) {
        m.mbc7.count = 0;
        m.mbc7.state = EepromIdle;
    }
}

// Chip select in bit 7, clock in bit 6, data in bit 1.
void eepromLines(Machine& m, uint8_t value) {
    const int oldCs = m.mbc7.cs;
    const int oldClk = m.mbc7.clk;
    m.mbc7.cs = (value >> 7) & 1;
    m.mbc7.clk = (value >> 6) & 1;
    const int data = (value >> 1) & 1;
    if (!oldCs && m.mbc7.cs) chipSelectRise(m);
    if (!oldClk && m.mbc7.clk) clockRise(m, data);
    if (oldClk && !m.mbc7.clk) clockFall(m);
}

}  // namespace

void writeMbc7(Machine& m, uint16_t address, uint8_t value) {
    if (address == 0xA080) {
        eepromLines(m, value);
    } else if (address >= 0x2000 && address < 0x4000) {
        const int bank = (value & 0x7F) ? value & 0x7F : 1;
        m.romBank = bank;
        mapMaskedRomBank(m, static_cast<uint32_t>(bank));
    } else if (address >= 0x4000 && address < 0x6000) {
        m.ramEnabled = 0;
        if (value < 8 && m.cartInfo->ramSizeCode > 2)
            selectRamWindow(m, clampBank(value & 3, topRamBankOf(m)));
    }
}

// The sensor registers repeat every 0x100 bytes of the window; the tilt
// readings come from the tilt keys.
bool readMbc7(Machine& m, uint16_t address, uint8_t& value) {
    const InputState& input = m.shared->input;
    switch (address & 0xA0F0) {
    case 0xA000: case 0xA010: case 0xA060: case 0xA070: value = 0; break;
    case 0xA020: value = static_cast<uint8_t>(input.tiltX); break;
    case 0xA030: value = static_cast<uint8_t>(input.tiltX >> 8); break;
    case 0xA040: value = static_cast<uint8_t>(input.tiltY); break;
    case 0xA050: value = static_cast<uint8_t>(input.tiltY >> 8); break;
    case 0xA080: value = static_cast<uint8_t>(m.mbc7.dataOut); break;
    default: value = 0xFF; break;
    }
    return true;
}

}  // namespace velnor
