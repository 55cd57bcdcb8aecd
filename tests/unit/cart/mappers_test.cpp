#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cart_fixture.h"

namespace velnor::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

struct BankCase {
    const char* name;
    RomSpec rom;
    Writes writes;
    int bank4000;   // bank tag seen at 0x4000
    int romBank;    // the romBank register
    int ramBank;    // -1: not checked
    int bank0000 = 0;
};

class BankSwitching : public CartFixture, public ::testing::WithParamInterface<BankCase> {};

TEST_P(BankSwitching, ShowsExpectedBanks) {
    const BankCase& c = GetParam();
    load(c.rom);
    for (auto [address, value] : c.writes) write(address, value);
    EXPECT_EQ(bankAt(0x4000), c.bank4000);
    EXPECT_EQ(m->romBank, c.romBank);
    EXPECT_EQ(bankAt(0x0000), c.bank0000);
    if (c.ramBank >= 0) {
        EXPECT_EQ(m->ramBank, c.ramBank);
        EXPECT_EQ(m->readPage[10], m->cartRam + c.ramBank * 0x2000);
    }
}

const BankCase kBankCases[] = {
    // MBC1 keeps the whole low value; 0x20 reaches offset 0x80000, not bank 0x21.
    {"Mbc1Mode0LowValueOverlapsHighBits", {0x01, 6, 0, 128}, {{0x2000, 0x20}}, 0x20, 0x20, -1},
    {"Mbc1HighBitsSelectUpperBanks", {0x01, 6, 0, 128}, {{0x2000, 3}, {0x4000, 2}}, 0x43, 0x43, -1},
    // 1 << 5 | 5 = 37 exceeds top bank 15 of a 256 KiB ROM: the write is dropped.
    {"Mbc1HighBitsBeyondTopBankIgnored", {0x01, 3, 0, 16}, {{0x2000, 5}, {0x4000, 1}}, 5, 5, -1},
    {"Mbc1ZeroSelectsBankOne", {0x01, 2, 0, 8}, {{0x2000, 3}, {0x2000, 0}}, 1, 1, -1},
    {"Mbc1Mode1BankIsWholeValue", {0x01, 6, 0, 128}, {{0x6000, 1}, {0x2000, 0x45}}, 0x45, 0x45, -1},
    {"Mbc1Mode1SelectsRamBank", {0x03, 1, 3, 4}, {{0x6000, 1}, {0x4000, 7}}, 1, 1, 3},
    {"Mbc1Mode0LeavesRamBank", {0x03, 1, 3, 4}, {{0x4000, 1}}, 1, 1, 0},
    // Address bit 8 is not examined for the bank register.
    {"Mbc2BankFromLowNibbleAt2100", {0x05, 3, 0, 16}, {{0x2100, 0x1F}}, 15, 15, -1},
    {"Mbc2BankClampedToTopBank", {0x05, 2, 0, 8}, {{0x2100, 0x1F}}, 7, 7, -1},
    {"Mbc2ZeroSelectsBankOne", {0x05, 3, 0, 16}, {{0x2000, 3}, {0x2000, 0x10}}, 1, 1, -1},
    {"Mbc3SevenBitBank", {0x11, 6, 0, 128}, {{0x2000, 0xC5}}, 0x45, 0x45, -1},
    {"Mbc3ZeroSelectsBankOne", {0x11, 2, 0, 8}, {{0x2000, 0x80}}, 1, 1, -1},
    // Without a clock, clock register numbers are RAM bank numbers (0x08 & 3).
    {"Mbc3WithoutClockRegisterValueSelectsRam0", {0x13, 2, 3, 8}, {{0x4000, 2}, {0x4000, 0x08}}, 1, 1, 0},
    {"Mbc3RamBankSelect", {0x13, 2, 3, 8}, {{0x4000, 2}}, 1, 1, 2},
    {"Mbc5BankZeroAllowed", {0x19, 2, 0, 8}, {{0x2000, 0}}, 0, 0, -1},
    {"Mbc5NinthBitMasked", {0x19, 2, 0, 8}, {{0x3000, 1}, {0x2000, 2}}, 2, 0x102, -1},
    {"Mbc5RamBankClamped", {0x1B, 2, 3, 8}, {{0x4000, 0x0F}}, 1, 1, 3},
    {"CameraBankClamped", {0xFC, 2, 4, 8}, {{0x2000, 0x30}}, 7, 7, -1},
    {"CameraRamBank", {0xFC, 2, 4, 8}, {{0x4000, 0x1B}}, 1, 1, 11},
    {"NoneFamilyZeroIgnoresBankWrites", {0x00, 2, 0, 8}, {{0x2000, 3}}, 1, 1, -1},
    // A plain-ROM header on a multicart: the second 0x6000 write picks a 32 KiB game.
    {"NoneSecondLatchWriteSelectsGame", {0x00, 2, 0, 8}, {{0x6000, 1}, {0x6000, 2}, {0x6000, 3}}, 5, 1, -1, 4},
    {"NoneLatchNeedsLargeRom", {0x00, 1, 0, 4}, {{0x6000, 1}, {0x6000, 1}}, 1, 1, -1},
    // MBC4 headers (family 5) run without a controller but bank unmasked.
    {"NoneWithFamilyBanksFromHighGame", {0x15, 3, 0, 16}, {{0x6000, 0}, {0x6000, 1}, {0x2000, 2}}, 4, 2, -1, 2},
};

INSTANTIATE_TEST_SUITE_P(Cart, BankSwitching, ::testing::ValuesIn(kBankCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CartFixture, Mbc1SmallRamIgnoresMode1RamSelect) {
    load({0x03, 1, 2, 4});
    write(0x6000, 1);
    write(0x4000, 1);
    EXPECT_EQ(m->ramBank, 0);
    EXPECT_EQ(m->readPage[10], m->memory + 0xA000);
}

TEST_F(CartFixture, Mbc2RamEnableNeedsAddressBit8Clear) {
    load({0x06, 1, 0, 4});
    write(0x0100, 0x0A);
    EXPECT_EQ(m->ramEnabled, 0);
    write(0x0000, 0x1A);
    EXPECT_EQ(m->ramEnabled, 1);
    write(0x0000, 0x0B);
    EXPECT_EQ(m->ramEnabled, 0);
    EXPECT_EQ(read(0xA123), 0x0F);  // reset filler of MBC2 RAM
}

TEST_F(CartFixture, Mbc5RumbleStartsShakeAndMasksRamLine) {
    load({0x1E, 2, 3, 8});
    write(0x4000, 0x0A);
    EXPECT_EQ(m->rumbleFrames, 4);
    EXPECT_EQ(m->ramBank, 2);
    EXPECT_EQ(m->readPage[10], m->cartRam + 2 * 0x2000);
}

TEST_F(CartFixture, Mbc5WithoutRumbleUsesBit3AsRamLine) {
    load({0x1B, 2, 4, 8});
    write(0x4000, 0x0A);
    EXPECT_EQ(m->rumbleFrames, 0);
    EXPECT_EQ(m->ramBank, 10);
}

TEST_F(CartFixture, CameraRegistersReadAsIdleSensor) {
    load({0xFC, 2, 4, 8});
    write(0x4000, 1);
    write(0xA000, 0x42);
    write(0x4000, 0x10);
    EXPECT_EQ(read(0xA000), 0x00);
    EXPECT_EQ(read(0xA001), 0xFF);
    EXPECT_EQ(read(0xBFFF), 0xFF);
    write(0xA000, 0x99);  // sensor register, not save RAM
    write(0x4000, 1);
    EXPECT_EQ(read(0xA000), 0x42);
}

TEST_F(CartFixture, RamWritesReachCartRamBank) {
    load({0x13, 2, 3, 8});
    write(0x4000, 3);
    write(0xA010, 0x5A);
    EXPECT_EQ(m->cartRam[3 * 0x2000 + 0x10], 0x5A);
    EXPECT_EQ(read(0xA010), 0x5A);
}

// A header claiming 2 MiB on a 64 KiB image: every window stays inside
// the rom buffer (mirrored), whatever the game writes.
TEST_F(CartFixture, OversizedHeaderNeverMapsOutsideBuffer) {
    const uint8_t types[] = {0x00, 0x01, 0x05, 0x11, 0x15, 0x19, 0xFC};
    const uint16_t registers[] = {0x2000, 0x3000, 0x4000, 0x6000, 0x2100};
    for (uint8_t type : types) {
        load({type, 6, 3, 4});
        for (int mode = 0; mode < 2; ++mode) {
            write(0x6000, static_cast<uint8_t>(mode));
            for (uint16_t reg : registers) {
                for (int value = 0; value < 256; ++value) {
                    write(reg, static_cast<uint8_t>(value));
                    for (int page = 0; page < 8; ++page) {
                        ASSERT_GE(m->readPage[page], m->rom) << int(type) << " " << reg;
                        ASSERT_LE(m->readPage[page], m->rom + m->romBufferBytes - 0x1000)
                            << int(type) << " " << reg << " " << value;
                    }
                }
            }
        }
    }
    load({0x19, 6, 0, 4});
    write(0x2000, 0xFB);
    write(0x3000, 1);
    EXPECT_EQ(bankAt(0x4000), 3);  // bank 0x1FB mirrors to the image's last bank
    write(0x2000, 0xFF);
    EXPECT_EQ(bankAt(0x4000), 0xFFFF);  // buffer behind the image reads as open bus
}

TEST_F(CartFixture, UnknownKindBehavesAsNoController) {
    load({0x01, 2, 0, 8});
    m->mapperWriteKind = static_cast<MapperKind>(99);
    m->mapperReadKind = static_cast<MapperKind>(-5);
    write(0x2000, 3);  // no controller on a banked family: unmasked bank select
    EXPECT_EQ(bankAt(0x4000), 3);
    write(0xC000, 0x77);
    EXPECT_EQ(read(0xC000), 0x77);
}

// The bus asks a controller only inside its windows: with each read hook
// set up to answer (MBC7 answers every RAM-window address), reads of ROM
// outside the hook's own window, video RAM, work RAM and high RAM are the
// plain bytes.
TEST_F(CartFixture, ReadHooksAnswerOnlyInsideTheirWindows) {
    struct Case {
        uint8_t cartType;
        void (*arm)(Machine&);
    } cases[] = {
        {0x10,
         [](Machine& mm) { mm.ramEnabled = 1, mm.mbc3.clockSelected = 1, mm.mbc3.clockRegister = 0x08; }},
        {0xFC, [](Machine& mm) { mm.camera.registersSelected = 1; }},
        {0xFE, [](Machine& mm) { mm.huc3.mode = 0x0B; }},
        {0x22, [](Machine&) {}},
    };
    for (const Case& c : cases) {
        load({c.cartType, 2, 3, 8});
        c.arm(*m);
        write(0x8010, 0x21);
        write(0xC010, 0x5A);
        write(0xFF90, 0x6B);
        for (uint16_t a : {0x0000, 0x0150, 0x4000, 0x7FFF})
            EXPECT_EQ(read(a), pageByte(*m, a)) << int(c.cartType) << " " << a;
        EXPECT_EQ(read(0x8010), 0x21) << int(c.cartType);
        EXPECT_EQ(read(0xC010), 0x5A) << int(c.cartType);
        EXPECT_EQ(read(0xFF90), 0x6B) << int(c.cartType);
    }
}

// The MBC3 clock, read through the latched registers.
class Mbc3Clock : public CartFixture {
protected:
    void SetUp() override {
        CartFixture::SetUp();
        load({0x10, 2, 3, 8});
        write(0x0000, 0x0A);
    }
    void setRegister(uint8_t reg, uint8_t value) {
        write(0x4000, reg);
        write(0xA000, value);
    }
    uint8_t getRegister(uint8_t reg) {
        write(0x4000, reg);
        return read(0xA000);
    }
    void latch() { write(0x6000, 1); }
};

TEST_F(Mbc3Clock, OneSecondRollsOverIntoNextDay) {
    setRegister(0x08, 59);
    setRegister(0x09, 59);
    setRegister(0x0A, 23);
    setRegister(0x0B, 5);
    now += 1;
    latch();
    EXPECT_EQ(getRegister(0x08), 0);
    EXPECT_EQ(getRegister(0x09), 0);
    EXPECT_EQ(getRegister(0x0A), 0);
    EXPECT_EQ(getRegister(0x0B), 6);
    EXPECT_EQ(getRegister(0x0C), 0);
}

TEST_F(Mbc3Clock, ReadsShowLatchedCopyUntilNextLatch) {
    setRegister(0x08, 10);
    latch();
    now += 7;
    EXPECT_EQ(getRegister(0x08), 10);
    latch();
    EXPECT_EQ(getRegister(0x08), 17);
    write(0x0000, 0x00);  // reads do not look at the RAM enable
    EXPECT_EQ(getRegister(0x08), 17);
}

TEST_F(Mbc3Clock, LongSpansCarryThroughEveryField) {
    now += 3 * 86400 + 5 * 3600 + 7 * 60 + 9;
    latch();
    EXPECT_EQ(getRegister(0x08), 9);
    EXPECT_EQ(getRegister(0x09), 7);
    EXPECT_EQ(getRegister(0x0A), 5);
    EXPECT_EQ(getRegister(0x0B), 3);
}

TEST_F(Mbc3Clock, DayCounterBit8AndCarry) {
    setRegister(0x0B, 0xFF);
    now += 86400;
    latch();
    EXPECT_EQ(getRegister(0x0B), 0);
    EXPECT_EQ(getRegister(0x0C), 0x01);  // day 256: bit 8 from days and control bit 0

    setRegister(0x0B, 0xFF);
    setRegister(0x0C, 0x01);  // day 511
    now += 86400;
    latch();
    EXPECT_EQ(getRegister(0x0B), 0);
    EXPECT_EQ(getRegister(0x0C), 0x80);  // wrapped past 511: carry set, bit 8 clear
}

TEST_F(Mbc3Clock, HaltedClockLosesTime) {
    setRegister(0x08, 20);
    setRegister(0x0C, 0x40);
    now += 100;
    latch();
    EXPECT_EQ(getRegister(0x08), 20);
    EXPECT_EQ(m->rtc.baseTime, static_cast<int32_t>(now));
}

TEST_F(Mbc3Clock, RegisterWriteDropsElapsedTime) {
    now += 30;
    setRegister(0x09, 4);
    latch();
    EXPECT_EQ(getRegister(0x08), 0);
    EXPECT_EQ(getRegister(0x09), 4);
}

TEST_F(Mbc3Clock, WritesNeedRamEnableAndGoToRamWhenUnselected) {
    write(0x0000, 0x00);
    setRegister(0x08, 33);
    latch();
    EXPECT_EQ(getRegister(0x08), 0);
    write(0x4000, 0x00);  // RAM bank 0 again
    write(0xA000, 0x44);
    EXPECT_EQ(m->cartRam[0], 0x44);
    EXPECT_EQ(read(0xA000), 0x44);
}

}  // namespace
}  // namespace velnor::test
