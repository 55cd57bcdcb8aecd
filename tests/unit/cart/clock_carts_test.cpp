// HuC3, MBC7 and TAMA5 driven as a game drives them: through their
// registers in the ROM area and the RAM window.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "cart/battery.h"
#include "cart/controllers.h"
#include "cart_fixture.h"
#include "system/run_frame.h"
#include "input/key_names.h"

namespace velnor::test {
namespace {

struct SavingFixture : CartFixture {
    testing::TempDir dir;
    void SetUp() override {
        CartFixture::SetUp();
        app.settings.saveDirectory = dir.path.string();
    }
    // Saved, the wall clock moved on, the machine reset and the save read:
    // what happens when the program is closed and started again.
    void saveAndRestart(int64_t secondsLater) {
        ASSERT_TRUE(writeBatterySave(*m));
        now += secondsLater;
        resetMachine(*m, 1);
        ASSERT_TRUE(readBatterySave(*m, false));
    }
};

// ---- HuC3 ----

struct HuC3 : SavingFixture {
    void SetUp() override {
        SavingFixture::SetUp();
        load({0xFE, 2, 2, 8});  // 8 KiB RAM
    }
    void command(uint8_t value) {
        write(0x0000, 0x0B);
        write(0xA000, value);
    }
    void setClock(uint32_t clock) {
        command(0x43);
        for (int shift = 0; shift < 24; shift += 4)
            command(static_cast<uint8_t>(0x30 | ((clock >> shift) & 0x0F)));
    }
    // Seven nibbles from the current shift: minute, day and year fields.
    uint32_t readClock() {
        command(0x47);  // reading, from the first nibble
        uint32_t clock = 0;
        for (int shift = 0; shift <= 24; shift += 4) {
            command(0x10);
            write(0x0000, 0x0C);
            clock |= uint32_t{read(0xA000)} << shift;
        }
        return clock;
    }
};

TEST_F(HuC3, ReadBeforeAnyDirectionKeepsResetValue) {
    now += 120;
    command(0x10);
    EXPECT_EQ(read(0xA000), 1);
    EXPECT_EQ(m->huc3.clock & 0xFFF, 2);  // the clock itself moved on
}

TEST_F(HuC3, SixNibblesSetTheClockAndEndWriting) {
    m->huc3.clock = 0x7F000000;  // years, cleared by the first nibble
    const uint32_t before = m->batteryChanges;
    setClock(0x00503A5);
    EXPECT_EQ(m->huc3.clock, 0x00503A5);
    EXPECT_EQ(m->huc3.writing, 0);
    EXPECT_GT(m->batteryChanges, before);
    command(0x3F);  // a seventh nibble: writing has ended
    EXPECT_EQ(m->huc3.clock, 0x00503A5);
    EXPECT_EQ(readClock(), 0x00503A5u);
}

TEST_F(HuC3, ClockCarriesMinutesDaysAndYears) {
    struct Case {
        uint32_t clock;
        int seconds;
        int64_t elapsed;
        uint32_t expected;
        int expectedSeconds;
    };
    const Case cases[] = {
        {0x0000000, 0, 59, 0x0000000, 59},
        {0x0000000, 30, 31, 0x0000001, 1},             // seconds carry a minute
        {1439, 0, 60, 0x0001000, 0},                   // last minute of the day
        {0x0003000 | 100, 0, 2 * 86400 + 3600 + 5, 0x0005000 | 160, 5},
        {0x0164000 | 1439, 0, 60, 0x1000000, 0},      // day 356 ends the year
        {0x2164000, 0, 86400, 0x3000000, 0},
    };
    for (const Case& c : cases) {
        m->huc3.clock = static_cast<int32_t>(c.clock);
        m->rtc.seconds = c.seconds;
        m->huc3.baseTime = static_cast<int32_t>(now);
        now += c.elapsed;
        updateHuC3Clock(*m);
        EXPECT_EQ(static_cast<uint32_t>(m->huc3.clock), c.expected) << std::hex << c.clock;
        EXPECT_EQ(m->rtc.seconds, c.expectedSeconds) << std::hex << c.clock;
        EXPECT_EQ(m->huc3.baseTime, static_cast<int32_t>(now));
    }
    now -= 1000;  // the wall clock going back changes nothing but the base
    updateHuC3Clock(*m);
    EXPECT_EQ(static_cast<uint32_t>(m->huc3.clock), 0x3000000u);
}

TEST_F(HuC3, ClockSurvivesBatterySaveWithTimeMovedOn) {
    setClock(0x0003000 | 100);  // day 3, 01:40
    saveAndRestart(2 * 86400 + 3600 + 30);
    EXPECT_EQ(readClock(), 0x0005000u | 160);
    EXPECT_EQ(m->rtc.seconds, 30);
}

TEST_F(HuC3, RamWindowByMode) {
    write(0x0000, 0x0A);  // RAM enabled, mode 0x0A
    write(0xA010, 0x5A);
    EXPECT_EQ(read(0xA010), 0x5A);
    write(0x0000, 0x00);  // disabled: writes dropped, reads still plain
    write(0xA010, 0x66);
    EXPECT_EQ(read(0xA010), 0x5A);
    write(0x0000, 0x0D);
    EXPECT_EQ(read(0xA010), 1);  // ready
    write(0x0000, 0x0E);
    write(0xA010, 0x77);  // a register, not RAM
    write(0x0000, 0x0A);
    EXPECT_EQ(read(0xA010), 0x5A);

    load({0xFE, 2, 0, 8});  // no RAM: open bus
    write(0x0000, 0x0A);
    EXPECT_EQ(read(0xA010), 0xFF);
}

TEST_F(HuC3, Banks) {
    write(0x2000, 0x30);
    EXPECT_EQ(bankAt(0x4000), 7);  // clamped to the top bank
    write(0x2000, 0);
    EXPECT_EQ(bankAt(0x4000), 1);
    load({0xFE, 2, 3, 8});
    write(0x4000, 0x1F);
    EXPECT_EQ(m->ramBank, 3);
}

// ---- MBC7 ----

struct Mbc7 : SavingFixture {
    void SetUp() override {
        SavingFixture::SetUp();
        load({0x22, 2, 3, 8});
    }
    void lines(int cs, int clk, int data) {
        write(0xA080, static_cast<uint8_t>(cs << 7 | clk << 6 | data << 1));
    }
    void select() {
        lines(0, 0, 0);
        lines(1, 0, 0);
    }
    void clockIn(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            int bit = (bits >> i) & 1;
            lines(1, 0, bit);
            lines(1, 1, bit);
        }
    }
    // Start bit, 2-bit code, 8-bit address, then `dataBits` bits of data.
    void command(int code, int address, uint32_t data = 0, int dataBits = 0) {
        select();
        clockIn(1u << 10 | uint32_t(code) << 8 | uint32_t(address), 11);
        clockIn(data, dataBits);
    }
    int dataOut() { return read(0xA080) & 1; }
    void enableWrites() { command(0, 0xC0); }
    void writeWord(int address, uint16_t value) {
        command(1, address, value, 16);
        select();  // the write happens at the chip-select rise
    }
    uint16_t readWord(int address) {
        command(2, address, 0, 1);  // the dummy bit starts the shift
        uint16_t word = 0;
        for (int i = 0; i < 16; ++i) {
            lines(1, 1, 0);
            lines(1, 0, 0);  // falling edge: next bit out
            word = static_cast<uint16_t>(word << 1 | dataOut());
        }
        return word;
    }
    uint16_t stored(int n) { return static_cast<uint16_t>(m->memory[0xA000 + 2 * n] << 8 | m->memory[0xA001 + 2 * n]); }
};

TEST_F(Mbc7, ReadShiftsWordOutMostSignificantBitFirst) {
    m->memory[0xA00A] = 0xA5;
    m->memory[0xA00B] = 0x3C;
    EXPECT_EQ(readWord(5), 0xA53C);
    EXPECT_EQ(m->mbc7.state, 0);
}

TEST_F(Mbc7, WriteNeedsEnableAndReportsReady) {
    const uint16_t before = stored(9);
    command(1, 9, 0x1234, 16);
    EXPECT_EQ(dataOut(), 0);  // busy
    select();
    EXPECT_EQ(dataOut(), 1);
    EXPECT_EQ(stored(9), before);

    enableWrites();
    const uint32_t changes = m->batteryChanges;
    writeWord(9, 0x1234);
    EXPECT_EQ(stored(9), 0x1234);
    EXPECT_EQ(m->memory[0xA012], 0x12);  // high byte first
    EXPECT_EQ(readWord(9), 0x1234);
    EXPECT_GT(m->batteryChanges, changes);

    command(0, 0x00);  // write disable
    writeWord(9, 0x5678);
    EXPECT_EQ(stored(9), 0x1234);
}

TEST_F(Mbc7, EraseAndBulkCommands) {
    enableWrites();
    writeWord(3, 0x1111);
    command(3, 3, 0, 16);  // erase
    EXPECT_EQ(stored(3), 0x1111);  // done at the chip-select rise
    select();
    EXPECT_EQ(stored(3), 0xFFFF);

    command(0, 0x40, 0xBEEF, 16);  // write all
    EXPECT_EQ(stored(0), 0xBEEF);
    EXPECT_EQ(stored(255), 0xBEEF);
    select();  // ready
    command(0, 0x80, 0, 16);  // erase all
    EXPECT_EQ(stored(128), 0xFFFF);
    select();

    command(0, 0x00);  // disabled: write all does nothing
    command(0, 0x40, 0x0000, 16);
    EXPECT_EQ(stored(7), 0xFFFF);
}

TEST_F(Mbc7, ClockWithoutStartBitIsIgnored) {
    select();
    clockIn(0x0000, 8);  // zeros: still waiting for a start bit
    EXPECT_EQ(m->mbc7.state, 0);
    EXPECT_EQ(m->mbc7.idle, 1);
}

TEST_F(Mbc7, SensorRegisters) {
    struct Case {
        uint16_t address;
        uint8_t value;
    };
    app.input.tiltY = 1900;
    const Case cases[] = {
        {0xA020, 0xFF}, {0xA030, 0x07},  // 2047 at rest
        {0xA040, 0x6C}, {0xA050, 0x07},  // 1900
        {0xA000, 0x00}, {0xA010, 0x00}, {0xA060, 0x00}, {0xA070, 0x00},
        {0xA090, 0xFF}, {0xA0F0, 0xFF},
        {0xB145, 0x6C}, {0xB030, 0x07},  // repeats through the window
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.address), c.value) << std::hex << c.address;
}

// The tilt keys move the reading once per frame of an MBC7 cartridge.
TEST_F(Mbc7, TiltKeysMoveTheReading) {
    m->rom[0x100] = 0x18;  // JR -2
    m->rom[0x101] = 0xFE;
    resetMachine(*m, 1);
    app.currentMachine = m;
    app.emulationRunning = 1;
    setKeyboardFocus(app.input, true);
    setKey(app.input, app.settings.keySensorLeft, true);
    for (int frame = 0; frame < 10; ++frame) runFrame(app);
    const int x = read(0xA020) | read(0xA030) << 8;
    EXPECT_GT(x, 2047);
    EXPECT_LE(x, 2047 + 3 * 10 + 10);
}

TEST_F(Mbc7, EepromInTheBatteryFile) {
    enableWrites();
    writeWord(3, 0xBEEF);
    writeWord(127, 0x1234);
    saveAndRestart(0);
    const auto file = testing::readFile(batterySavePath(*m, false));
    ASSERT_EQ(file.size(), 256u);
    EXPECT_EQ(file[6], 0xBE);
    EXPECT_EQ(file[7], 0xEF);
    EXPECT_EQ(readWord(3), 0xBEEF);
    EXPECT_EQ(readWord(127), 0x1234);
}

TEST_F(Mbc7, BanksAndRamSelect) {
    write(0x2000, 0x85);
    EXPECT_EQ(bankAt(0x4000), 5);
    m->ramEnabled = 1;
    write(0x4000, 2);
    EXPECT_EQ(m->ramEnabled, 0);
    EXPECT_EQ(m->ramBank, 2);
    write(0x4000, 9);  // 8 and up leave the bank
    EXPECT_EQ(m->ramBank, 2);
}

// ---- TAMA5 ----

struct Tama5 : SavingFixture {
    void SetUp() override {
        SavingFixture::SetUp();
        load({0xFD, 2, 1, 8});
    }
    void reg(uint8_t number, uint8_t value) {
        write(0xA001, number);
        write(0xA000, value);
    }
    uint8_t readReg(uint8_t number) {
        write(0xA001, number);
        return read(0xA000);
    }
    // The clock fields follow the unlock at data-high writes 6 to 11.
    void setClock(int month, int day, int minutesTens, int hoursTens) {
        const int values[] = {0, 1, 0, 0, 0, month % 10, month / 10, day % 10, day / 10,
                              minutesTens, hoursTens, 0, 0};
        for (int v : values) reg(5, static_cast<uint8_t>(v));
    }
    // The two decimal digits of minutes (address low 6) or hours (7) as
    // the game reads them, tens in the high nibble. The low digit's read
    // brings the clock up to date.
    int timeDigits(uint8_t addressLow) {
        reg(6, 4);
        reg(7, addressLow);
        reg(4, 1);
        const int low = readReg(0x0C);
        return readReg(0x0D) << 4 | low;
    }
};

TEST_F(Tama5, ClockSetThroughDataWrites) {
    const uint32_t before = m->batteryChanges;
    setClock(11, 23, 3, 1);
    EXPECT_EQ(m->tama5.month, 11);
    EXPECT_EQ(m->rtc.days, 23);
    EXPECT_EQ(m->rtc.minutes, 30);
    EXPECT_EQ(m->rtc.hours, 10);
    EXPECT_EQ(m->tama5.writeCount, 0);  // the series ended after 12
    EXPECT_EQ(m->tama5.clockUnlock, 0);
    EXPECT_GT(m->batteryChanges, before);
    EXPECT_EQ(timeDigits(6), 0x30);
    EXPECT_EQ(timeDigits(7), 0x10);
    reg(4, 7);
    EXPECT_EQ(readReg(0x0C), 7);  // day digits
    reg(4, 8);
    EXPECT_EQ(readReg(0x0C), 1);
    reg(4, 9);
    EXPECT_EQ(readReg(0x0C), 11);
}

TEST_F(Tama5, WithoutUnlockTheSeriesRestarts) {
    for (int v : {1, 0, 0, 0, 0, 5}) reg(5, static_cast<uint8_t>(v));
    EXPECT_EQ(m->tama5.month, 0);
    EXPECT_LT(m->tama5.writeCount, 2);
}

TEST_F(Tama5, ClockSurvivesBatterySaveWithTimeMovedOn) {
    setClock(2, 31, 5, 2);  // Feb 31st, 20:50
    saveAndRestart(3 * 3600 + 9 * 60 + 5);
    EXPECT_EQ(timeDigits(6), 0x59);
    EXPECT_EQ(timeDigits(7), 0x23);
    now += 60;  // one more minute: midnight, the day carries into March
    EXPECT_EQ(timeDigits(6), 0);
    EXPECT_EQ(timeDigits(7), 0);
    EXPECT_EQ(m->rtc.days, 1);
    EXPECT_EQ(m->tama5.month, 3);
    const auto file = testing::readFile(batterySavePath(*m, false));
    EXPECT_EQ(file.size(), 256u + 24 + 4);
}

TEST_F(Tama5, DecimalDigitsOfMinutesAndHours) {
    for (int minutes = 0; minutes < 60; ++minutes) {
        m->rtc.minutes = minutes;
        EXPECT_EQ(timeDigits(6), (minutes / 10) << 4 | minutes % 10) << minutes;
    }
    m->rtc.minutes = 60;  // a clock set of 6 tens, before the next carry
    EXPECT_EQ(timeDigits(6), 0x00);
    for (int hours = 0; hours < 24; ++hours) {
        m->rtc.hours = hours;
        EXPECT_EQ(timeDigits(7), (hours / 10) << 4 | hours % 10) << hours;
    }
    reg(7, 5);  // another time address reads 0
    EXPECT_EQ(readReg(0x0C), 0);
}

TEST_F(Tama5, SecondsStepSinceLastRead) {
    reg(4, 0);
    EXPECT_EQ(readReg(0x0C), 0);  // seconds at 0
    now += 5;
    EXPECT_EQ(readReg(0x0C), 4);  // 5 - 0 - 1
    now += 3;
    EXPECT_EQ(readReg(0x0C), 2);
}

// A battery file or a save state can hold any count: the seconds step
// and the tens of a clock set wrap as 32-bit sums, never overflow.
TEST_F(Tama5, CountsAtTheEndsOfTheIntRangeWrap) {
    m->rtc.seconds = INT32_MIN;
    m->tama5.lastSeconds = 3;
    reg(4, 0);
    EXPECT_EQ(readReg(0x0C), 0xFC);  // 0x80000000 - 3 - 1, low byte
    m->tama5.clockUnlock = 3;
    m->tama5.writeCount = 6;
    m->tama5.month = INT32_MAX;
    reg(5, 9);  // month tens
    EXPECT_EQ(m->tama5.month, INT32_MIN + 89);
    m->tama5.writeCount = 8;
    m->rtc.days = INT32_MAX - 10;
    reg(5, 9);  // day tens
    EXPECT_EQ(m->rtc.days, INT32_MIN + 79);
}

TEST_F(Tama5, MemoryAndBanks) {
    reg(6, 1);
    reg(7, 2);
    reg(4, 0x0C);
    reg(5, 0x0A);  // byte 0x12 := 0xAC
    EXPECT_EQ(m->memory[0xA012], 0xAC);
    reg(4, 0);  // not the time data: register 0x0D reads memory
    reg(7, 2);
    EXPECT_EQ(readReg(0x0D), 0xAC);
    EXPECT_EQ(readReg(0x0A), 1);

    reg(0, 0x13);
    reg(1, 0x01);
    EXPECT_EQ(m->romBank, 0x13);
    EXPECT_EQ(bankAt(0x4000), 3);  // bank 0x13, mirrored: the window base is not masked
    write(0x2000, 5);  // nothing below 0x8000 reaches the board
    EXPECT_EQ(m->romBank, 0x13);
    reg(2, 0x99);  // registers without a function store into the window
    EXPECT_EQ(m->memory[0xA000], 0x99);
}

}  // namespace
}  // namespace velnor::test
