// The state the cartridge controllers keep beyond the bank registers they
// share, one record per controller (cart/ works them). They are plain
// records side by side, not a union: a machine resets them all together,
// and an exact state keeps every one whatever the cartridge.
#pragma once

#include <cstdint>

namespace velnor {

// The cartridge clock's counters, in MBC3's form: seconds, minutes, hours,
// days (9 bits) and the control byte (bit 6 halt, bit 7 day carry, bit 0
// day bit 8), as they stood at baseTime (seconds since 1970, the C
// library's time). HuC3 keeps its seconds here and TAMA5 its time and day.
struct CartClock {
    int32_t seconds, minutes, hours, days, control;
    int32_t baseTime;
};

// MBC3: the clock register mapped at 0xA000 and the copy games read, taken
// by the latch (a write of 0 then 1 to 0x6000).
struct Mbc3State {
    int32_t clockSelected;  // a clock register, not RAM, at 0xA000
    int32_t clockRegister;  // 0x08-0x0C
    // Seconds, minutes, hours, days, control, register, base time.
    int32_t latched[7];
    int32_t latchToggle;
};

// The Pocket Camera: its registers, not RAM, at 0xA000.
struct CameraState {
    int32_t registersSelected;
};

// HuC3: the mode written to 0x0000, the nibble-serial clock command
// (clock: bits 0-11 minute of the day, 12-23 day count, 24 and up years).
struct HuC3State {
    int32_t mode, writing, shift, value, clock, baseTime;
};

// MBC7: the serial EEPROM's lines and the command being shifted.
struct Mbc7State {
    int32_t cs, clk, state, buffer, idle;
    int32_t count, code, address, writeEnable, dataOut;
};

// The multicarts that pick a game by counting writes.
struct MulticartState {
    int32_t latchCount;
};

// TAMA5: the register selected at 0xA001, the nibble writes that reach the
// small memory and set the clock, and the month the clock counts.
struct Tama5State {
    int32_t selected, dataLow, dataHigh, addressHigh, addressLow, writeCount;
    uint8_t lastSeconds;
    int32_t month;
    int32_t clockUnlock;
};

// Sintax boards: the bank permutation mode, the four XOR values and the
// one applied to ROM reads of 0x4000-0x7FFF now (0: none).
struct SintaxState {
    int32_t mode;
    uint8_t xorValues[4];
    uint8_t romXor;
};

}  // namespace velnor
