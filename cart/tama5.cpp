// TAMA5: every register sits behind two addresses, 0xA001 selecting one and
// 0xA000 reaching it; the board holds the ROM bank, a clock set by a
// numbered series of data writes, and a small memory kept in the memory
// image from 0xA000.
#include "cart/battery.h"
#include "cart/cart_clock.h"
#include "cart/controllers.h"

namespace velnor {

namespace {

// The clock chip shows each time field as two decimal digits (tens in the
// high nibble); the counts here are binary. A minute count of 60 (set
// through the data writes, before the next carry) reads as 00.
uint8_t decimalDigits(int32_t count) {
    const unsigned n = static_cast<uint8_t>(count);
    return static_cast<uint8_t>((n / 10 % 10) << 4 | n % 10);
}

uint8_t decimalMinutes(int32_t minutes) {
    return static_cast<uint8_t>(minutes) == 60 ? 0 : decimalDigits(minutes);
}

uint8_t decimalHours(int32_t hours) { return decimalDigits(hours); }

void mapTama5Bank(Machine& m) {
    m.romBank = m.romBankLow | m.romBankHigh << 4;
    mapRomBank(m, uint64_t(m.romBank) * 0x4000);
}

int32_t wrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

uint8_t& memoryByte(Machine& m, int index) { return m.memory[0xA000 + (index & 0x1FFF)]; }

// Register 5, the data high nibble: each write stores one memory byte and
// counts; a 0 then a 1 unlock the clock, whose fields follow at counts
// 6 to 11.
void writeDataHigh(Machine& m, uint8_t value) {
    m.tama5.dataHigh = value;
    m.tama5.writeCount += 1;
    if (m.tama5.writeCount == 1 && value == 0) m.tama5.clockUnlock |= 2;
    if (m.tama5.writeCount == 2 && value == 1) m.tama5.clockUnlock |= 1;
    if (m.tama5.clockUnlock == 3) m.rtc.baseTime = cartridgeNow(m);
    memoryByte(m, m.tama5.addressHigh * 16 + m.tama5.addressLow) =
        static_cast<uint8_t>(value << 4 | m.tama5.dataLow);
    markBatteryDirty(m);

    if (m.tama5.clockUnlock == 3) {
        switch (m.tama5.writeCount) {
        case 6: m.tama5.month = value; break;
        // The counts may come from a battery file or a save state with any
        // value: the sums wrap instead of overflowing.
        case 7: m.tama5.month = wrappingAdd(m.tama5.month, value * 10); break;
        case 8: m.rtc.days = value; break;
        case 9: m.rtc.days = wrappingAdd(m.rtc.days, value * 10); break;
        case 10: m.rtc.minutes = value * 10; break;
        case 11: m.rtc.hours = value * 10; break;
        default: break;
        }
        if (m.tama5.writeCount > 12) m.tama5.writeCount = m.tama5.clockUnlock = 0;
    } else if (m.tama5.writeCount >= 2) {
        m.tama5.writeCount = m.tama5.clockUnlock = 0;
    }
}

uint8_t readClock(Machine& m) {
    updateTama5Clock(m);
    const bool timeAddress = m.tama5.addressHigh == 4;
    switch (m.tama5.dataLow) {
    case 0: {
        // The seconds step since the last read of this register.
        uint8_t step = m.rtc.seconds == 0
                           ? 0
                           : static_cast<uint8_t>(static_cast<uint32_t>(m.rtc.seconds) -
                                                  m.tama5.lastSeconds - 1);
        m.tama5.lastSeconds = static_cast<uint8_t>(m.rtc.seconds);
        return step;
    }
    case 1:
        if (timeAddress && m.tama5.addressLow == 6) return decimalMinutes(m.rtc.minutes) & 0x0F;
        if (timeAddress && m.tama5.addressLow == 7) return decimalHours(m.rtc.hours) & 0x0F;
        return 0;
    case 7: return static_cast<uint8_t>(m.rtc.days & 0x0F);
    case 8: return static_cast<uint8_t>((m.rtc.days & 0xF0) >> 4);
    case 9: return static_cast<uint8_t>(m.tama5.month);
    default: return 0;
    }
}

uint8_t readHighNibbles(Machine& m) {
    if (m.tama5.dataLow != 1)
        return memoryByte(m, m.tama5.addressLow | m.tama5.addressHigh << 4);
    if (m.tama5.addressHigh != 4) return 0;
    if (m.tama5.addressLow == 6) return decimalMinutes(m.rtc.minutes) >> 4;
    if (m.tama5.addressLow == 7) return decimalHours(m.rtc.hours) >> 4;
    return 0;
}

}  // namespace

// Seconds, minutes and hours carry as on MBC3 (there is no halt); days
// carry into months of 31 days and months wrap after 12, one step each per
// update.
void updateTama5Clock(Machine& m) {
    const int32_t now = cartridgeNow(m);
    const int64_t elapsed = int64_t{now} - m.rtc.baseTime;
    if (elapsed > 0) {
        auto [seconds, minutes, hours, days] = advanceClockTime(m, elapsed);
        int64_t month = m.tama5.month;
        if (days > 31) { days -= 31; month += 1; }
        if (month > 12) month -= 12;
        m.rtc.seconds = static_cast<int32_t>(seconds);
        m.rtc.minutes = static_cast<int32_t>(minutes);
        m.rtc.hours = static_cast<int32_t>(hours);
        m.rtc.days = static_cast<int32_t>(days);
        m.tama5.month = static_cast<int32_t>(month);
    }
    m.rtc.baseTime = now;
}

void writeTama5(Machine& m, uint16_t address, uint8_t value) {
    if (address == 0xA001) {
        m.tama5.selected = value;
        return;
    }
    if (address != 0xA000) {
        if (inRamWindow(address)) storeCartRam(m, address, value);
        return;  // nothing below 0x8000 reaches the board
    }
    switch (m.tama5.selected) {
    case 0: m.romBankLow = value & 0x0F; mapTama5Bank(m); break;
    case 1: m.romBankHigh = value & 1; mapTama5Bank(m); break;
    case 4: m.tama5.dataLow = value; break;
    case 5: writeDataHigh(m, value); break;
    case 6: m.tama5.addressHigh = value; break;
    case 7: m.tama5.addressLow = value; break;
    default: storeCartRam(m, address, value); break;
    }
}

bool readTama5(Machine& m, uint16_t address, uint8_t& value) {
    if (address != 0xA000) return false;
    switch (m.tama5.selected) {
    case 0x0A: value = 1; return true;  // ready
    case 0x0C: value = readClock(m); return true;
    case 0x0D: value = readHighNibbles(m); return true;
    default: return false;
    }
}

}  // namespace velnor
