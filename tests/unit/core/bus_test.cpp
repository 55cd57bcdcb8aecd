// Reads through the page table and the registers with computed values,
// instruction fetches with cheats and the ROM XOR, and the bus helpers.
#include "core_fixture.h"
#include "records/io_register.h"

namespace velnor {
namespace {

using testing::CoreMachine;

struct JoypadCase {
    uint8_t select;
    bool a, right, down;  // pressed
    uint8_t expected;
};

TEST(Bus, JoypadComposesSelectedGroups) {
    const JoypadCase cases[] = {
        {0x00, true, true, false, 0xCE},   // bit 0 low only when A and Right are both held
        {0x00, true, false, false, 0xCF},
        {0x00, false, false, true, 0xCF},
        {0x10, true, false, false, 0xDE},  // buttons
        {0x10, false, true, true, 0xDF},
        {0x20, true, false, true, 0xE7},   // directions
        {0x20, false, true, false, 0xEE},
        {0x30, true, true, true, 0xFF},    // nothing selected
        {0xCF, true, false, false, 0xCF},  // only bits 4-5 of a write count
    };
    for (const JoypadCase& c : cases) {
        CoreMachine t;
        Machine& m = t.m();
        m.buttonA = !c.a;
        m.buttonRight = !c.right;
        m.buttonDown = !c.down;
        t.write(P1, c.select);
        SCOPED_TRACE(::testing::Message() << "select " << int(c.select));
        EXPECT_EQ(t.read(P1), c.expected);
        EXPECT_EQ(t.reg(P1), c.expected);  // the composed value is kept
    }
}

TEST(Bus, WaveRamIsBusyWhileChannel3Plays) {
    CoreMachine t;
    t.write(WAVE_RAM, 0x5A);
    t.write(WAVE_RAM_END, 0x12);
    EXPECT_EQ(t.read(WAVE_RAM), 0x5A);
    t.m().sound.wave.on = 1;
    EXPECT_EQ(t.read(WAVE_RAM), 0xFF);
    EXPECT_EQ(t.read(WAVE_RAM_END), 0xFF);
    EXPECT_EQ(t.read(LCDC), 0x91);  // neighbours unaffected
}

TEST(Bus, ColorOnlyReadMasks) {
    struct Case {
        uint16_t address;
        uint8_t stored;
        uint8_t color, mono;
    };
    const Case cases[] = {
        {OPRI, 0xFF, 0x01, 0xFF},
        {UNDOC75, 0xFF, 0x70, 0xFF},
        {RP, 0xC1, 0xC1, 0xC1},  // reading enabled, own LED on: light seen
        {RP, 0xC0, 0xC2, 0xC0},  // no light
        {RP, 0x01, 0x03, 0x01},  // reading disabled
    };
    for (const Case& c : cases) {
        CoreMachine color(true), mono;
        color.reg(c.address) = c.stored;
        mono.reg(c.address) = c.stored;
        SCOPED_TRACE(::testing::Message() << std::hex << c.address << " " << int(c.stored));
        EXPECT_EQ(color.read(c.address), c.color);
        EXPECT_EQ(mono.read(c.address), c.mono);
    }
}

TEST(Bus, InfraredSeesTheLinkedMachine) {
    CoreMachine a(true), b(true);
    a.app.secondMachineActive = 1;
    a.m().linkPeerMemory = b.m().memory;
    a.reg(RP) = 0xC0;
    b.reg(RP) = 0x01;
    EXPECT_EQ(a.read(RP), 0xC0);
    a.app.secondMachineActive = 0;
    EXPECT_EQ(a.read(RP), 0xC2);
}

TEST(Bus, FetchAppliesCheatsThenRomXor) {
    CoreMachine t;
    Machine& m = t.m();
    m.readPage[4][0x123] = 0x10;  // 0x4123
    m.readPage[4][0x124] = 0x20;
    m.readPage[12][0x000] = 0x33;  // 0xC000

    m.sintax.romXor = 0x0F;
    EXPECT_EQ(fetchByte(m, 0x4123), 0x1F);
    EXPECT_EQ(fetchWord(m, 0x4123), 0x2F1F);
    EXPECT_EQ(fetchByte(m, 0xC000), 0x33);  // XOR only in the switchable bank
    EXPECT_EQ(fetchWord(m, 0xC000), 0x0033);

    auto put = [&](uint16_t address, int compare, uint8_t value) {
        Cheat& c = t.app.cheats.cheats[t.app.cheats.cheatCount++];
        c.address = address;
        c.hasCompare = compare >= 0;
        c.compareValue = static_cast<uint8_t>(compare);
        c.newValue = value;
    };
    put(0x4123, 0x55, 0xAA);  // compare fails
    put(0x4123, 0x10, 0xBB);  // compare with the raw byte: first match
    put(0x4123, -1, 0xCC);
    put(0xC000, -1, 0x99);
    EXPECT_EQ(fetchByte(m, 0x4123), 0xBB);
    EXPECT_EQ(fetchByte(m, 0xC000), 0x99);
    EXPECT_EQ(fetchWord(m, 0x4123), 0x2F1F);  // word fetches ignore cheats
    m.readPage[4][0x123] = 0x11;
    EXPECT_EQ(fetchByte(m, 0x4123), 0xCC);
}

// The pages a running frame reads straight from the page table leave out
// every page where a code, the XOR, a controller hook or a watch must
// answer (and page 15 for fetches, which a run of instructions checks for
// the registers), and every direct read gives what the checked read gives.
TEST(Bus, DirectPagesReadAsTheCheckedPathDoes) {
    struct Case {
        const char* name;
        uint16_t code, listedCode;  // 0: none
        uint8_t romXor;
        MapperKind readKind;
        bool watched;
        uint16_t fetch, read;
    };
    const Case cases[] = {
        {"nothing to check", 0, 0, 0, MapperKind::None, false, 0x7FFF, 0x7FFF},
        {"code in the switchable bank", 0x4123, 0, 0, MapperKind::None, false, 0x7FEF, 0x7FEF},
        {"listed code in work RAM", 0, 0xC000, 0, MapperKind::None, false, 0x6FFF, 0x6FFF},
        {"ROM XOR", 0, 0, 0x0F, MapperKind::None, false, 0x7F0F, 0x7FFF},
        {"ROM window hook", 0, 0, 0, MapperKind::Sintax, false, 0x7FFF, 0x7F00},
        {"RAM window hook", 0, 0, 0, MapperKind::Mbc3, false, 0x7FFF, 0x73FF},
        {"watch", 0x4123, 0, 0x0F, MapperKind::None, true, 0x7F0F, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreMachine t;
        Machine& m = t.m();
        for (int page = 0; page < 15; ++page)
            for (int i = 0; i < 0x1000; i += 0x111) m.readPage[page][i] = static_cast<uint8_t>(page * 17 + i);
        auto code = [](uint16_t address) {
            Cheat cheat{};
            cheat.address = address;
            cheat.newValue = 0xA5;
            return cheat;
        };
        if (c.code) t.app.cheats.cheats[t.app.cheats.cheatCount++] = code(c.code);
        if (c.listedCode) {
            t.app.cheats.listed.push_back(code(c.listedCode));
            t.app.cheats.listedCount = 1;
        }
        m.sintax.romXor = c.romXor;
        m.mapperReadKind = c.readKind;
        if (c.watched) m.watchHook = [](Machine&, uint16_t, uint8_t, bool) {};
        findDirectPages(m);
        EXPECT_EQ(m.fetchDirectPages, c.fetch);
        EXPECT_EQ(m.readDirectPages, c.read);
        for (unsigned a = 0; a < 0xFF00; a += 0x37) {
            const auto address = static_cast<uint16_t>(a);
            findDirectPages(m);
            const uint8_t fetched = fetchByte(m, address), read = mapperRead(m, address);
            const uint16_t word = fetchWord(m, address);
            clearDirectPages(m);
            SCOPED_TRACE(::testing::Message() << std::hex << a);
            EXPECT_EQ(fetched, fetchByte(m, address));
            EXPECT_EQ(read, mapperRead(m, address));
            EXPECT_EQ(word, fetchWord(m, address));
        }
    }
}

TEST(Bus, CopyMemoryWrapsAndXorsFromTheSwitchableBank) {
    CoreMachine t;
    Machine& m = t.m();
    m.readPage[7][0xFFF] = 0x01;  // 0x7FFF
    m.sintax.romXor = 0xF0;
    copyMemory(m, 0xC000, 0x7FFF, 2);  // first source decides the XOR
    EXPECT_EQ(t.reg(0xC000), 0xF1);
    EXPECT_EQ(t.reg(0xC001), static_cast<uint8_t>(m.readPage[8][0] ^ 0xF0));
    t.reg(IE) = 0x1F;
    copyMemory(m, 0xC010, 0xFFFF, 2);  // source wraps to 0x0000, no XOR there
    EXPECT_EQ(t.reg(0xC010), 0x1F);
    EXPECT_EQ(t.reg(0xC011), m.readPage[0][0]);
}

TEST(Bus, StoreWordDirectAndStatHelpers) {
    CoreMachine t;
    Machine& m = t.m();
    storeWordDirect(m, 0xC0FF, 0xBEEF);
    EXPECT_EQ(t.reg(0xC0FF), 0xEF);
    EXPECT_EQ(t.reg(0xC100), 0xBE);

    t.reg(STAT) = 0xFB;
    setStatMode(m, 2);
    EXPECT_EQ(t.reg(STAT), 0xFA);
    t.reg(LY) = 7;
    t.reg(LYC) = 7;
    updateLycFlag(m);
    EXPECT_EQ(t.reg(STAT) & 4, 4);
    t.reg(LYC) = 8;
    updateLycFlag(m);
    EXPECT_EQ(t.reg(STAT) & 4, 0);
}

TEST(Bus, OneStatRequestPerLine) {
    CoreMachine t;
    Machine& m = t.m();
    t.reg(IF) = 0xE0;
    t.reg(LY) = 10;
    requestInterrupt(m, IntStat);
    EXPECT_EQ(t.reg(IF), 0xE2);
    t.reg(IF) = 0xE0;
    requestInterrupt(m, IntStat);
    requestInterrupt(m, IntTimer);
    EXPECT_EQ(t.reg(IF), 0xE4);
    t.reg(LY) = 11;
    requestInterrupt(m, IntStat);
    EXPECT_EQ(t.reg(IF), 0xE6);
}

}  // namespace
}  // namespace velnor
