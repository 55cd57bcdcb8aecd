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
int subCommand(const Machine& m) { return (m.eepromAddress >> 6) & 3; }

void chipSelectRise(Machine& m) {
    if (m.eepromState == EepromWritePending) {
        if (m.eepromWriteEnable) {
            setWord(m, m.eepromAddress, static_cast<uint16_t>(m.eepromBuffer));
            markBatteryDirty(m);
        }
        m.eepromState = EepromIdle;
        m.eepromDataOut = 1;  // ready
    } else {
        m.eepromIdle = 1;
        m.eepromState = EepromIdle;
    }
}

void dataStep(Machine& m) {
    switch (m.eepromCode) {
    case 0:  // write enable/disable, write all, erase all
        if (m.eepromCount != 16) return;
        switch (subCommand(m)) {
        case 0: m.eepromWriteEnable = 0; m.eepromState = EepromIdle; break;
        case 1:
            if (m.eepromWriteEnable) {
                fillWords(m, static_cast<uint16_t>(m.eepromBuffer));
                m.eepromState = EepromWritePending;
            }
            break;
        case 2:
            if (m.eepromWriteEnable) {
                fillWords(m, 0xFFFF);
                m.eepromState = EepromWritePending;
            }
            break;
        default: m.eepromWriteEnable = 1; m.eepromState = EepromIdle; break;
        }
        m.eepromCount = 0;
        return;
    case 1:  // write: busy until the chip select rises
        if (m.eepromCount != 16) return;
        m.eepromCount = 0;
        m.eepromState = EepromWritePending;
        m.eepromDataOut = 0;
        return;
    case 2:  // read: one dummy bit, then the word shifts out
        if (m.eepromCount != 1) return;
        m.eepromState = EepromShiftOut;
        m.eepromCount = 0;
        m.eepromBuffer = word(m, m.eepromAddress);
        return;
    default:  // erase: written as 0xFFFF at the next chip-select rise
        if (m.eepromCount != 16) return;
        m.eepromCount = 0;
        m.eepromState = EepromWritePending;
        m.eepromDataOut = 0;
        m.eepromBuffer = 0xFFFF;
        return;
    }
}

void clockRise(Machine& m, int data) {
    if (m.eepromIdle) {
        if (data) {  // start bit
            m.eepromIdle = 0;
            m.eepromCount = 0;
            m.eepromState = EepromCode;
        }
        return;
    }
    if (m.eepromState < EepromCode || m.eepromState > EepromData) return;
    // The shift register runs on across commands; only its low bits count.
    m.eepromBuffer = static_cast<int32_t>(static_cast<uint32_t>(m.eepromBuffer) << 1 |
                                          static_cast<uint32_t>(data));
    m.eepromCount += 1;
    if (m.eepromState == EepromCode) {
        if (m.eepromCount != 2) return;
        m.eepromState = EepromAddress;
        m.eepromCount = 0;
        m.eepromCode = m.eepromBuffer & 3;
    } else if (m.eepromState == EepromAddress) {
        if (m.eepromCount != 8) return;
        m.eepromState = EepromData;
        m.eepromCount = 0;
        m.eepromAddress = m.eepromBuffer & 0xFF;
        if (m.eepromCode == 0 && subCommand(m) == 0) {
            m.eepromWriteEnable = 0;
            m.eepromState = EepromIdle;
        } else if (m.eepromCode == 0 && subCommand(m) == 3) {
            m.eepromWriteEnable = 1;
            m.eepromState = EepromIdle;
        }
    } else {
        dataStep(m);
    }
}

void clockFall(Machine& m) {
    if (m.eepromState != EepromShiftOut) return;
    m.eepromDataOut = (m.eepromBuffer >> 15) & 1;
    m.eepromBuffer = static_cast<int32_t>(static_cast<uint32_t>(m.eepromBuffer) << 1);
    m.eepromCount += 1;
    if (m.eepromCount == 16) {
        m.eepromCount = 0;
        m.eepromState = EepromIdle;
    }
}

// Chip select in bit 7, clock in bit 6, data in bit 1.
void eepromLines(Machine& m, uint8_t value) {
    const int oldCs = m.eepromCs;
    const int oldClk = m.eepromClk;
    m.eepromCs = (value >> 7) & 1;
    m.eepromClk = (value >> 6) & 1;
    const int data = (value >> 1) & 1;
    if (!oldCs && m.eepromCs) chipSelectRise(m);
    if (!oldClk && m.eepromClk) clockRise(m, data);
    if (oldClk && !m.eepromClk) clockFall(m);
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
    case 0xA080: value = static_cast<uint8_t>(m.eepromDataOut); break;
    default: value = 0xFF; break;
    }
    return true;
}

}  // namespace velnor
