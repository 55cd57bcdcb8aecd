// HuC3: MBC-style banking plus a clock the game reads and sets one nibble
// at a time through the RAM window while mode 0x0B is selected.
#include "cart/battery.h"
#include "cart/cart_clock.h"
#include "cart/controllers.h"
#include "cart/mbc_standard.h"

namespace velnor {

namespace {

// huc3.clock: bits 0-11 minute of the day, 12-23 day count, 24 and up years.
constexpr uint32_t kMinutesPerDay = 1440;
constexpr uint32_t kLastDay = 356;  // a day count past this becomes one more year

struct HuC3Time {
    int64_t minute, day, year;
};

HuC3Time splitClock(int32_t clock) {
    const uint32_t c = static_cast<uint32_t>(clock);
    return {c & 0xFFF, (c >> 12) & 0xFFF, c >> 24};
}

int32_t joinClock(const HuC3Time& t) {
    const uint32_t c = static_cast<uint32_t>(t.minute & 0xFFF) |
                       static_cast<uint32_t>(t.day & 0xFFF) << 12 |
                       static_cast<uint32_t>(t.year) << 24;
    return static_cast<int32_t>(c);
}

void addMinutes(HuC3Time& t, int64_t minutes) {
    t.minute += minutes;
    if (t.minute >= kMinutesPerDay) {
        t.minute -= kMinutesPerDay;
        t.day += 1;
    }
}

void clockCommand(Machine& m, uint8_t value) {
    const int low = value & 0x0F;
    if (m.huc3.shift < 0 || m.huc3.shift > 24) m.huc3.shift = 0;  // a damaged save state
    switch (value & 0xF0) {
    case 0x10:  // read the next nibble
        updateHuC3Clock(m);
        if (m.huc3.writing != 0) return;
        m.huc3.value =
            static_cast<int32_t>((static_cast<uint32_t>(m.huc3.clock) >> m.huc3.shift) & 0x0F);
        m.huc3.shift += 4;
        if (m.huc3.shift > 24) m.huc3.shift = 0;
        return;
    case 0x30:  // write the next nibble
        if (m.huc3.writing != 1) return;
        if (m.huc3.shift == 0) m.huc3.clock = 0;
        if (m.huc3.shift < 24) {
            m.huc3.clock = static_cast<int32_t>(static_cast<uint32_t>(m.huc3.clock) |
                                               static_cast<uint32_t>(low) << m.huc3.shift);
            m.huc3.shift += 4;
            if (m.huc3.shift >= 24) m.huc3.writing = 0;
            markBatteryDirty(m);
        }
        return;
    case 0x40:
        if (low == 0) {
            m.huc3.shift = 0;
        } else if (low == 3) {
            m.huc3.writing = 1;
            m.huc3.shift = 0;
        } else if (low == 7) {
            m.huc3.writing = 0;
            m.huc3.shift = 0;
        }
        return;
    case 0x60:
        m.huc3.writing = 0;
        return;
    default:
        return;
    }
}

}  // namespace

// Whole elapsed seconds are carried into the minute of the day, the day
// count and the years; the board has no halt.
void updateHuC3Clock(Machine& m) {
    const int32_t now = cartridgeNow(m);
    const int64_t elapsed = int64_t{now} - m.huc3.baseTime;
    if (elapsed > 0) {
        HuC3Time t = splitClock(m.huc3.clock);
        int64_t seconds = int64_t{m.rtc.seconds} + elapsed % 60;
        if (seconds > 59) {
            seconds -= 60;
            addMinutes(t, 1);
        }
        addMinutes(t, (elapsed / 60) % 60);
        addMinutes(t, (elapsed / 3600) % 24 * 60);
        t.day += elapsed / 86400;
        if (t.day > kLastDay) {
            t.day = 0;
            t.year += 1;
        }
        m.rtc.seconds = static_cast<int32_t>(seconds);
        m.huc3.clock = joinClock(t);
    }
    m.huc3.baseTime = now;
}

void writeHuC3(Machine& m, uint16_t address, uint8_t value) {
    if (inRamWindow(address)) {
        if (m.huc3.mode == 0x0B) clockCommand(m, value);
        else if (m.huc3.mode >= 0x0C && m.huc3.mode <= 0x0E) return;  // no trace is kept
        else if (m.ramEnabled && m.cartInfo->ramSizeCode != 0) storeCartRam(m, address, value);
    } else if (address < 0x2000) {
        writeRamEnable(m, value);
        m.huc3.mode = value;
    } else if (address < 0x4000) {
        const int bank = clampBank(value ? value : 1, topRomBankOf(m));
        m.romBank = bank;
        mapRomBank(m, uint64_t(bank) * 0x4000);
    } else if (address < 0x6000) {
        selectRamWindow(m, clampBank(value & 0x0F, topRamBankOf(m)));
    }
}

// Modes 0x0B and 0x0C read the clock nibble, 0x0D reports ready; otherwise
// the window is cartridge RAM (open bus without RAM), enabled or not.
bool readHuC3(Machine& m, uint16_t address, uint8_t& value) {
    if (m.huc3.mode == 0x0B || m.huc3.mode == 0x0C) {
        value = static_cast<uint8_t>(m.huc3.value);
    } else if (m.huc3.mode == 0x0D) {
        value = 1;
    } else if (m.cartInfo->ramSizeCode == 0) {
        value = 0xFF;
    } else {
        return false;
    }
    return true;
}

}  // namespace velnor
