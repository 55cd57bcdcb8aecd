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
    m.tama5DataHigh = value;
    m.tama5WriteCount += 1;
    if (m.tama5WriteCount == 1 && value == 0) m.tama5ClockUnlock |= 2;
    if (m.tama5WriteCount == 2 && value == 1) m.tama5ClockUnlock |= 1;
    if (m.tama5ClockUnlock == 3) m.rtcBaseTime = cartridgeNow(m);
    memoryByte(m, m.tama5AddressHigh * 16 + m.tama5AddressLow) =
        static_cast<uint8_t>(value << 4 | m.tama5DataLow);
    markBatteryDirty(m);

    if (m.tama5ClockUnlock == 3) {
        switch (m.tama5WriteCount) {
        case 6: m.rtcMonth = value; break;
        // The counts may come from a battery file or a save state with any
        // value: the sums wrap instead of overflowing.
        case 7: m.rtcMonth = wrappingAdd(m.rtcMonth, value * 10); break;
        case 8: m.rtcDays = value; break;
        case 9: m.rtcDays = wrappingAdd(m.rtcDays, value * 10); break;
        case 10: m.rtcMinutes = value * 10; break;
        case 11: m.rtcHours = value * 10; break;
        default: break;
        }
        if (m.tama5WriteCount > 12) m.tama5WriteCount = m.tama5ClockUnlock = 0;
    } else if (m.tama5WriteCount >= 2) {
        m.tama5WriteCount = m.tama5ClockUnlock = 0;
    }
}

uint8_t readClock(Machine& m) {
    updateTama5Clock(m);
    const bool timeAddress = m.tama5AddressHigh == 4;
    switch (m.tama5DataLow) {
    case 0: {
        // The seconds step since the last read of this register.
        uint8_t step = m.rtcSeconds == 0
                           ? 0
                           : static_cast<uint8_t>(static_cast<uint32_t>(m.rtcSeconds) -
                                                  m.tama5LastSeconds - 1);
        m.tama5LastSeconds = static_cast<uint8_t>(m.rtcSeconds);
        return step;
    }
    case 1:
        if (timeAddress && m.tama5AddressLow == 6) return decimalMinutes(m.rtcMinutes) & 0x0F;
        if (timeAddress && m.tama5AddressLow == 7) return decimalHours(m.rtcHours) & 0x0F;
        return 0;
    case 7: return static_cast<uint8_t>(m.rtcDays & 0x0F);
    case 8: return static_cast<uint8_t>((m.rtcDays & 0xF0) >> 4);
    case 9: return static_cast<uint8_t>(m.rtcMonth);
    default: return 0;
    }
}

uint8_t readHighNibbles(Machine& m) {
    if (m.tama5DataLow != 1)
        return memoryByte(m, m.tama5AddressLow | m.tama5AddressHigh << 4);
    if (m.tama5AddressHigh != 4) return 0;
    if (m.tama5AddressLow == 6) return decimalMinutes(m.rtcMinutes) >> 4;
    if (m.tama5AddressLow == 7) return decimalHours(m.rtcHours) >> 4;
    return 0;
}

}  // namespace

// Seconds, minutes and hours carry as on MBC3 (there is no halt); days
// carry into months of 31 days and months wrap after 12, one step each per
// update.
void updateTama5Clock(Machine& m) {
    const int32_t now = cartridgeNow(m);
    const int64_t elapsed = int64_t{now} - m.rtcBaseTime;
    if (elapsed > 0) {
        auto [seconds, minutes, hours, days] = advanceClockTime(m, elapsed);
        int64_t month = m.rtcMonth;
        if (days > 31) { days -= 31; month += 1; }
        if (month > 12) month -= 12;
        m.rtcSeconds = static_cast<int32_t>(seconds);
        m.rtcMinutes = static_cast<int32_t>(minutes);
        m.rtcHours = static_cast<int32_t>(hours);
        m.rtcDays = static_cast<int32_t>(days);
        m.rtcMonth = static_cast<int32_t>(month);
    }
    m.rtcBaseTime = now;
}

void writeTama5(Machine& m, uint16_t address, uint8_t value) {
    if (address == 0xA001) {
        m.tama5Register = value;
        return;
    }
    if (address != 0xA000) {
        if (inRamWindow(address)) storeCartRam(m, address, value);
        return;  // nothing below 0x8000 reaches the board
    }
    switch (m.tama5Register) {
    case 0: m.romBankLow = value & 0x0F; mapTama5Bank(m); break;
    case 1: m.romBankHigh = value & 1; mapTama5Bank(m); break;
    case 4: m.tama5DataLow = value; break;
    case 5: writeDataHigh(m, value); break;
    case 6: m.tama5AddressHigh = value; break;
    case 7: m.tama5AddressLow = value; break;
    default: storeCartRam(m, address, value); break;
    }
}

bool readTama5(Machine& m, uint16_t address, uint8_t& value) {
    if (address != 0xA000) return false;
    switch (m.tama5Register) {
    case 0x0A: value = 1; return true;  // ready
    case 0x0C: value = readClock(m); return true;
    case 0x0D: value = readHighNibbles(m); return true;
    default: return false;
    }
}

}  // namespace velnor
