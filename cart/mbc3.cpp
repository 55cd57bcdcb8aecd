// MBC3: 7-bit ROM bank, four RAM banks, and on clock boards the real-time
// clock registers 0x08-0x0C mapped at 0xA000 in place of RAM.
#include "cart/bank_tables.h"
#include "cart/battery.h"
#include "cart/cart_clock.h"
#include "cart/cartridge_info.h"
#include "cart/mappers.h"
#include "cart/mbc_standard.h"
#include "cart/rom_window.h"
#include "records/machine.h"

namespace velnor {

namespace {

void latchClock(Machine& m) {
    updateMbc3Clock(m);
    m.mbc3.latchToggle ^= 1;
    latchClockRegisters(m);
}

// Setting a register restarts the count from now: the time since the last
// update is dropped.
void writeClockRegister(Machine& m, uint8_t value) {
    markBatteryDirty(m);  // the clock registers are part of the battery file
    m.rtc.baseTime = cartridgeNow(m);
    switch (m.mbc3.clockRegister) {
    case 0x08: m.rtc.seconds = value; break;
    case 0x09: m.rtc.minutes = value; break;
    case 0x0A: m.rtc.hours = value; break;
    case 0x0B: m.rtc.days = value; break;  // all nine bits replaced
    case 0x0C:
        m.rtc.control = value;
        m.rtc.days |= (value & 1) << 8;  // day bit 8 is set, never cleared, here
        break;
    default: break;
    }
}

bool clockMapped(const Machine& m) { return m.cartInfo->hasClock && m.mbc3.clockSelected; }

}  // namespace

void writeMbc3(Machine& m, uint16_t address, uint8_t value) {
    if (address >= 0xA000) {
        if (m.ramEnabled && clockMapped(m)) writeClockRegister(m, value);
        else storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        writeRamEnable(m, value);
    } else if (address < 0x4000) {
        int bank = value & 0x7F;
        bank = bank ? bank : 1;
        m.romBank = bank;
        mapRomBank(m, (static_cast<uint32_t>(bank) << 14) & romMask(m.cartInfo->romSizeCode));
    } else if (address < 0x6000) {
        if (m.cartInfo->hasClock && value >= 0x08) {
            m.mbc3.clockSelected = 1;
            m.mbc3.clockRegister = value;
        } else {
            m.mbc3.clockSelected = 0;
            if (m.cartInfo->ramSizeCode > 2) {
                m.ramBank = clampBank(value & 3, topRamBank(m.cartInfo->ramSizeCode));
                mapRamBank(m, m.ramBank);
            }
        }
    } else if (value == 1) {
        // Every write of 1 latches; no 0-then-1 sequence is needed.
        latchClock(m);
    }
}

// Reads see the latched copy whatever the RAM enable says.
bool readMbc3(Machine& m, uint16_t address, uint8_t& value) {
    if (!clockMapped(m)) return false;
    switch (m.mbc3.clockRegister) {
    case 0x08: value = static_cast<uint8_t>(m.mbc3.latched[0]); return true;
    case 0x09: value = static_cast<uint8_t>(m.mbc3.latched[1]); return true;
    case 0x0A: value = static_cast<uint8_t>(m.mbc3.latched[2]); return true;
    case 0x0B: value = static_cast<uint8_t>(m.mbc3.latched[3]); return true;
    case 0x0C:
        value = static_cast<uint8_t>(((m.mbc3.latched[3] >> 8) & 1) | m.mbc3.latched[4]);
        return true;
    default: return false;
    }
}

}  // namespace velnor
