// I/O register writes and their side effects, and the echo copies of work
// RAM.
#include "cart/cartridge_info.h"
#include "core_fixture.h"
#include "records/io_register.h"

namespace velnor {
namespace {

using testing::CoreMachine;

// Widens four bytes to int so that a failed comparison prints plain numbers; the pointer must have
// four readable elements.
std::vector<int> shades(const uint8_t* s) { return {s[0], s[1], s[2], s[3]}; }

// Work RAM from `base`: first, first + 1, ...
void fillRam(CoreMachine& t, uint16_t base, int count, int first) {
    // Each byte goes through the machine's own write path. Values are cut to 8 bits; the largest
    // used here is 0xA0 + 63 = 0xDF, so no run wraps.
    for (int i = 0; i < count; ++i)
        t.write(static_cast<uint16_t>(base + i), static_cast<uint8_t>(first + i));
}

// A TAC write picks the period from bits 0-1 (0: 1024, 1: 16, 2: 64, 3: 256) and keeps bit 2 as it
// stands, so enabled is 4 and not 1.
TEST(IoRegisters, TacSetsPeriodAndRestartsTheCount) {
    struct Case {
        uint8_t tma, tac;
        int period, clock;  // clock -1: unchanged
        int enabled;
    };
    // The second and third rows differ only in TMA: with 0xD8 the running count stays, with 0x00
    // it restarts at the full 1024. TAC alone therefore does not decide the restart.
    const Case cases[] = {
        {0xD8, 0x05, 16, 16, 4},  {0xD8, 0x04, 1024, -1, 4}, {0x00, 0x04, 1024, 1024, 4},
        {0x00, 0x06, 64, 64, 4},  {0x00, 0x03, 256, 256, 0},
    };
    for (const Case& c : cases) {
        CoreMachine t;
        t.reg(TMA) = c.tma;
        // 123 equals none of the periods, so a count left alone can be told from a reloaded one.
        t.m().timerClock = 123;
        t.write(TAC, c.tac);
        SCOPED_TRACE(::testing::Message() << "TAC " << int(c.tac) << " TMA " << int(c.tma));
        EXPECT_EQ(t.m().timerPeriod, c.period);
        EXPECT_EQ(t.m().timerClock, c.clock == -1 ? 123 : c.clock);
        EXPECT_EQ(t.m().timerEnabled, c.enabled);
        // The five unused bits are stored as ones: 0x05 becomes 0xFD.
        EXPECT_EQ(t.reg(TAC), c.tac | 0xF8);
    }
}

// The written value is dropped and DIV becomes 0, but the countdown to its next step runs on. Of
// the 20 clocks left, four idle steps use 16 and the fifth the last 4.
TEST(IoRegisters, DivWriteClearsButKeepsThePhase) {
    CoreMachine t;
    t.reg(DIV) = 0x42;
    t.m().divClock = 20;
    t.write(DIV, 0x99);
    EXPECT_EQ(t.read(DIV), 0);
    EXPECT_EQ(t.m().divClock, 20);
    t.idle(4);
    EXPECT_EQ(t.read(DIV), 0);
    t.idle(1);  // the running 20 clocks end here, not 256 later
    EXPECT_EQ(t.read(DIV), 1);
}

// An echo address is the work RAM address plus 0x2000, in both directions. 0xDE00 would land on
// 0xFE00, which is sprite memory, so its value is taken beforehand and must not change.
TEST(IoRegisters, EchoMirrors) {
    CoreMachine t;
    t.write(0xE123, 0x11);
    EXPECT_EQ(t.read(0xC123), 0x11);
    EXPECT_EQ(t.read(0xE123), 0x11);
    t.write(0xC124, 0x22);
    EXPECT_EQ(t.read(0xE124), 0x22);
    const uint8_t oam = t.reg(0xFE00);
    t.write(0xDE00, 0x33);  // the mirror ends at 0xFDFF
    EXPECT_EQ(t.read(0xDE00), 0x33);
    EXPECT_EQ(t.reg(0xFE00), oam);

    CoreMachine color(true);  // banked work RAM in Color mode
    color.write(0xD010, 0x44);
    EXPECT_EQ(color.read(0xF010), 0x44);
    // 0xF011 echoes 0xD011, offset 0x011 in bank 1; each bank is 0x1000 bytes, hence index 0x1011.
    color.write(0xF011, 0x55);
    EXPECT_EQ(color.m().wram[0x1011], 0x55);
}

// t.reg reaches the stored byte directly, while t.write applies the register's rules: LY takes
// 0x12 by the first and ignores 0x99 by the second.
TEST(IoRegisters, SimpleRegistersMaskAndIgnore) {
    CoreMachine t;
    t.reg(LY) = 0x12;
    t.write(LY, 0x99);  // LY is read-only
    EXPECT_EQ(t.reg(LY), 0x12);
    // IF stores its three unused bits as ones (0x01 gives 0xE1), whereas IE stores them as zeros
    // (0xFF gives 0x1F).
    t.write(IF, 0x01);
    EXPECT_EQ(t.reg(IF), 0xE1);
    t.write(IE, 0xFF);
    EXPECT_EQ(t.reg(IE), 0x1F);
    // Each shade takes two bits, lowest pair first: 0x1B is 00 01 10 11, which gives 3, 2, 1, 0.
    t.write(BGP, 0x1B);
    EXPECT_EQ(shades(t.m().bgpShades), (std::vector<int>{3, 2, 1, 0}));
    t.m().obp0Shades[0] = 3;
    t.write(OBP0, 0x1B);
    EXPECT_EQ(shades(t.m().obp0Shades), (std::vector<int>{3, 2, 1, 0}));
    // 0xE4 decodes to 0, 1, 2, 3, yet entry 0 keeps the preset 2: color 0 of a sprite is
    // transparent, so the write leaves that entry alone.
    t.m().obp1Shades[0] = 2;
    t.write(OBP1, 0xE4);
    EXPECT_EQ(shades(t.m().obp1Shades), (std::vector<int>{2, 1, 2, 3}));
    // Color registers are plain bytes on a monochrome machine.
    t.write(SVBK, 0x00);
    EXPECT_EQ(t.reg(SVBK), 0x00);
    EXPECT_EQ(t.m().wramBank, 1);
    t.write(VBK, 0x01);
    EXPECT_EQ(t.reg(VBK), 0x01);
    EXPECT_EQ(t.m().readPage[8], t.m().memory + 0x8000);
}

// The written byte is the high half of the source address, so 0xC2 copies 160 bytes from 0xC200 to
// 0xFE00-0xFE9F. No clocks run between the write and the checks.
TEST(IoRegisters, OamDmaCopiesAtOnce) {
    CoreMachine t;
    fillRam(t, 0xC200, 160, 1);
    t.write(DMA, 0xC2);
    EXPECT_EQ(t.reg(0xFE00), 1);
    EXPECT_EQ(t.reg(0xFE9F), 160);
    EXPECT_EQ(t.reg(DMA), 0xC2);
}

TEST(IoRegisters, StatWriteInVerticalBlankRaisesStat) {
    struct Case {
        bool color;
        uint8_t ly, mode;
        int lcdOn;
        bool raised;
    };
    const Case cases[] = {
        {false, 145, 1, 1, true}, {false, 0, 1, 1, false}, {false, 100, 0, 1, false},
        {false, 145, 1, 0, false}, {true, 145, 1, 1, false},
    };
    for (const Case& c : cases) {
        CoreMachine t(c.color);
        t.reg(LY) = c.ly;
        t.reg(STAT) = static_cast<uint8_t>(0x80 | c.mode);
        t.m().lcdEnabled = c.lcdOn;
        t.m().lastStatIrqLine = c.ly;  // a STAT write re-arms the line
        t.reg(IF) = 0xE0;
        t.write(STAT, 0x48);
        SCOPED_TRACE(::testing::Message() << "LY " << int(c.ly) << " color " << c.color);
        EXPECT_EQ(t.reg(IF), c.raised ? 0xE2 : 0xE0);
        // Bit 7 stays set and the mode bits survive the write: 0x80 | 0x48 | mode.
        EXPECT_EQ(t.reg(STAT), 0xC8 | c.mode);
    }
}

// Bit 6 of STAT enables the LYC interrupt. Equal lines set bit 2 (0xC0 to 0xC4) and raise IF bit 1
// within the write itself; a differing LYC clears bit 2 again.
TEST(IoRegisters, LycWriteComparesAtOnce) {
    CoreMachine t;
    t.reg(LY) = 40;
    t.reg(STAT) = 0xC0;
    t.reg(IF) = 0xE0;
    t.write(LYC, 40);
    EXPECT_EQ(t.reg(STAT), 0xC4);
    EXPECT_EQ(t.reg(IF), 0xE2);
    t.write(LYC, 41);
    EXPECT_EQ(t.reg(STAT), 0xC0);
}

TEST(IoRegisters, LcdcSwitchesTheDisplay) {
    CoreMachine t;
    Machine& m = t.m();
    t.reg(LY) = 77;
    t.write(LCDC, 0x11);
    EXPECT_EQ(m.lcdEnabled, 0);
    EXPECT_EQ(m.lcdJustDisabled, 1);
    EXPECT_EQ(m.lcdOffLineClock, 456);
    EXPECT_EQ(t.reg(LY), 0);
    EXPECT_EQ(t.reg(STAT) & 3, 0);
    // 0xD9 sets bit 7 (display), bit 6 (window map), bit 4 (tile data) and bit 3 (background map).
    // The bases are offsets into video RAM, so 0x1C00 stands for 0x9C00.
    t.write(LCDC, 0xD9);
    EXPECT_EQ(m.lcdEnabled, 1);
    EXPECT_EQ(m.lcdClock, 350);
    EXPECT_EQ(m.lcdWarmupFrames, 4);
    EXPECT_EQ(t.reg(STAT) & 3, 2);
    EXPECT_EQ(m.bgMapBase, 0x1C00);
    EXPECT_EQ(m.winMapBase, 0x1C00);
    EXPECT_EQ(m.tileDataBase, 0);
    t.write(LCDC, 0x81);
    EXPECT_EQ(m.lcdClock, 350);  // no second switch-on
    EXPECT_EQ(m.bgMapBase, 0x1800);
    EXPECT_EQ(m.tileDataBase, 0x800);
}

TEST(IoRegisters, WindowEnabledBelowItsTopStaysHidden) {
    CoreMachine t;
    Machine& m = t.m();
    t.reg(WY) = 20;
    t.reg(LY) = 30;
    t.write(LCDC, 0xB1);
    EXPECT_EQ(m.windowLineMarker, 154);

    m.windowLineMarker = -1;
    t.reg(LY) = 5;  // WY moved above the beam near the top: deferred
    t.reg(WY) = 2;
    // The new value waits in pendingWy while WY still holds 2. Since 0 is a valid position, -1 is
    // what means that nothing is pending.
    t.write(WY, 0);
    EXPECT_EQ(m.pendingWy, 0);
    EXPECT_EQ(t.reg(WY), 2);

    t.reg(LY) = 50;
    t.write(WY, 10);
    EXPECT_EQ(m.windowLineMarker, 154);
    EXPECT_EQ(t.reg(WY), 10);
    t.write(WY, 60);  // moved below the beam again: shown
    EXPECT_EQ(m.windowLineMarker, 0);
}

// Bit 7 starts a transfer and bit 1 asks for the fast clock. The count begins at eight bit
// periods: 8 * 512 = 4096, or 8 * 16 = 128 in Color mode.
TEST(IoRegisters, SerialControlStartsATransfer) {
    CoreMachine t, color(true);
    t.write(SC, 0x83);  // fast clock is Color-only
    EXPECT_EQ(t.m().serialPeriod, 512);
    EXPECT_EQ(t.m().serialClock, 4096);
    color.write(SC, 0x83);
    EXPECT_EQ(color.m().serialPeriod, 16);
    EXPECT_EQ(color.m().serialClock, 128);
    color.m().serialClock = 5;
    color.write(SC, 0x01);  // no start bit: clock untouched
    EXPECT_EQ(color.m().serialClock, 5);
}

// Bank registers use their low bits and read the rest as ones: 0x0B selects work RAM bank 3 and
// reads 0xFB. Work RAM bank 0 is replaced by 1, and a video RAM bank moves pages 8 and 9 together.
TEST(IoRegisters, ColorBanks) {
    CoreMachine t(true);
    Machine& m = t.m();
    t.write(SVBK, 0x00);
    EXPECT_EQ(m.wramBank, 1);
    EXPECT_EQ(m.readPage[13], m.wram + 0x1000);
    EXPECT_EQ(t.read(SVBK), 0xF8);
    t.write(SVBK, 0x0B);
    EXPECT_EQ(m.wramBank, 3);
    EXPECT_EQ(m.readPage[13], m.wram + 0x3000);
    EXPECT_EQ(t.read(SVBK), 0xFB);

    t.write(VBK, 0x03);
    EXPECT_EQ(m.vramBank, 1);
    EXPECT_EQ(m.readPage[8], m.vram + 0x2000);
    EXPECT_EQ(m.readPage[9], m.vram + 0x3000);
    EXPECT_EQ(t.read(VBK), 0xFF);

    t.reg(KEY1) = 0x80;
    // Only bit 0 is taken from the write; bit 7, the current speed, is kept.
    t.write(KEY1, 0x7F);
    EXPECT_EQ(t.reg(KEY1), 0x81);
    t.write(RP, 0xFF);
    EXPECT_EQ(t.reg(RP), 0xFD);
}

TEST(IoRegisters, HdmaAddressRegisters) {
    struct Case {
        uint8_t hdma1;
        int sourceHigh;
    };
    // A source high byte from 0x80 to 0x9F points into video RAM and is stored as 0; 0x7F and 0xA0
    // are the nearest values kept. The low byte loses its lower four bits, 0x3C to 0x30.
    const Case cases[] = {{0x85, 0x00}, {0x80, 0x00}, {0x9F, 0x00}, {0x7F, 0x7F}, {0xA0, 0xA0}};
    for (const Case& c : cases) {
        CoreMachine t(true);
        t.write(HDMA2, 0x3C);
        t.write(HDMA1, c.hdma1);
        EXPECT_EQ(t.m().hdmaSource, c.sourceHigh << 8 | 0x30) << int(c.hdma1);
        EXPECT_EQ(t.reg(HDMA1), c.sourceHigh);
    }
    CoreMachine t(true);
    t.write(HDMA3, 0xFF);
    t.write(HDMA4, 0xFF);
    EXPECT_EQ(t.m().hdmaDest, 0x9FF0);
    EXPECT_EQ(t.reg(HDMA3), 0x1F);
    EXPECT_EQ(t.reg(HDMA4), 0xF0);
}

// With bit 7 clear the whole copy ends inside the HDMA5 write. Source and destination registers
// move on by the 32 bytes copied, to 0xC120 and 0x0130. RAM is filled further than that, so the 0
// at 0x0130 shows where the copy stops.
TEST(IoRegisters, GeneralDmaCopiesAllAndKeepsHdma5) {
    CoreMachine t(true);
    Machine& m = t.m();
    fillRam(t, 0xC100, 64, 0xA0);
    t.write(HDMA1, 0xC1);
    t.write(HDMA2, 0x00);
    t.write(HDMA3, 0x01);
    t.write(HDMA4, 0x10);
    t.write(HDMA5, 0x01);  // 2 blocks of 16 bytes
    EXPECT_EQ(m.vram[0x0110], 0xA0);
    EXPECT_EQ(m.vram[0x012F], 0xA0 + 31);
    EXPECT_EQ(m.vram[0x0130], 0x00);
    EXPECT_EQ(t.read(HDMA5), 0xFF);  // still the reset value
    EXPECT_EQ(m.dmaStall, 16);
    EXPECT_EQ(m.hdmaActive, 0);
    EXPECT_EQ(t.reg(HDMA1), 0xC1);
    EXPECT_EQ(t.reg(HDMA2), 0x20);
    EXPECT_EQ(t.reg(HDMA3), 0x01);
    EXPECT_EQ(t.reg(HDMA4), 0x30);
}

// The first block fills the last 16 bytes of the bank, and the second starts again at offset 0
// with value 17.
TEST(IoRegisters, VideoRamDmaWrapsInsideVideoRam) {
    CoreMachine t(true);
    Machine& m = t.m();
    fillRam(t, 0xC000, 32, 1);
    const uint8_t beyond = t.read(0xA000);
    t.write(HDMA1, 0xC0);
    t.write(HDMA2, 0x00);
    t.write(HDMA3, 0x1F);
    t.write(HDMA4, 0xF0);
    t.write(HDMA5, 0x01);
    EXPECT_EQ(m.vram[0x1FF0], 1);
    EXPECT_EQ(m.vram[0x0000], 17);  // not cartridge RAM at 0xA000
    EXPECT_EQ(t.read(0xA000), beyond);
}

// 0x82 asks for three blocks, one per H-blank. HDMA5 then reads the blocks left minus one: 1, 0,
// and 0xFF when done. Calling hdmaStep directly stands in for the later H-blanks.
TEST(IoRegisters, HblankDmaBlocksAndCancel) {
    CoreMachine t(true);
    Machine& m = t.m();
    fillRam(t, 0xC0F0, 48, 1);
    t.write(HDMA1, 0xC0);
    t.write(HDMA2, 0xF0);
    t.write(HDMA3, 0x00);
    t.write(HDMA4, 0xF0);
    t.reg(STAT) = 0x80;  // mode 0: the first block goes at once
    t.write(HDMA5, 0x82);
    EXPECT_EQ(m.hdmaActive, 1);
    EXPECT_EQ(t.reg(HDMA5), 0x01);
    EXPECT_EQ(m.vram[0x00F0], 1);
    EXPECT_EQ(m.vram[0x0100], 0);
    EXPECT_EQ(t.reg(HDMA1), 0xC1);  // source low byte wrapped into the high byte
    EXPECT_EQ(t.reg(HDMA2), 0x00);
    EXPECT_EQ(t.reg(HDMA3), 0x01);
    hdmaStep(m);
    EXPECT_EQ(m.vram[0x0100], 17);
    EXPECT_EQ(t.reg(HDMA5), 0x00);
    hdmaStep(m);
    EXPECT_EQ(m.vram[0x0110], 33);
    EXPECT_EQ(t.reg(HDMA5), 0xFF);
    EXPECT_EQ(m.hdmaActive, 0);
    EXPECT_EQ(m.hdmaLength, 0);

    t.reg(STAT) = 0x83;
    t.write(HDMA5, 0x85);
    EXPECT_EQ(m.hdmaActive, 1);
    EXPECT_EQ(m.vram[0x0120], 0);  // not in H-blank: nothing copied yet
    t.write(HDMA5, 0x05);  // bit 7 clear while active: cancel
    EXPECT_EQ(m.hdmaActive, 0);
    EXPECT_EQ(t.reg(HDMA5), 0xFF);
}

TEST(IoRegisters, PaletteAutoIncrement) {
    CoreMachine t;
    t.m().systemKind = SystemColor;  // a monochrome cartridge on a Color machine
    // The mode is chosen in a full reset, so the changed kind takes effect only here.
    resetMachine(t.m(), 1);
    ASSERT_EQ(t.m().cgbMode, 1);
    ASSERT_EQ(t.m().cartInfo->cgbSupport, 0);
    t.write(BCPS, 0x80);
    EXPECT_EQ(t.m().cartInfo->cgbSupport, 1);
    // The bytes 0x01, 0x11 to 0x71 go in low byte first, so entry 0 is 0x1101. Bit 7 of BCPS
    // advances the index on each write, 0x80 to 0x88.
    for (int i = 0; i < 8; ++i) t.write(BCPD, static_cast<uint8_t>(0x10 * i + 1));
    EXPECT_EQ(t.m().bgPaletteRam[0], 0x1101);
    EXPECT_EQ(t.m().bgPaletteRam[1], 0x3121);
    EXPECT_EQ(t.m().bgPaletteRam[2], 0x5141);
    EXPECT_EQ(t.m().bgPaletteRam[3], 0x7161 & 0x7FFF);
    EXPECT_EQ(t.reg(BCPS), 0x88);
    t.m().bgPaletteRam[4] = 0x1234;
    // Index 9 is the high byte of entry 4.
    t.write(BCPS, 0x89);
    EXPECT_EQ(t.read(BCPD), 0x12);  // index write loads the addressed byte
    t.write(BCPS, 0x3F);            // no auto-increment; index wraps within 0x3F
    t.write(BCPD, 0xFF);
    EXPECT_EQ(t.m().bgPaletteRam[31] >> 8, 0x7F);
    EXPECT_EQ(t.reg(BCPS), 0x3F);

    t.write(OCPS, 0xBF);  // object palettes: same rule, wrap to 0
    t.write(OCPD, 0x2A);
    EXPECT_EQ(t.m().objPaletteRam[31] >> 8, 0x2A);
    EXPECT_EQ(t.reg(OCPS), 0x80);
    EXPECT_EQ(t.read(OCPD), static_cast<uint8_t>(t.m().objPaletteRam[0]));
}

}  // namespace
}  // namespace velnor
