// Reset values of the machine record and the memory map after reset.
#include <gtest/gtest.h>

#include "cart/cartridge_info.h"
#include "records/io_register.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

using testing::HeaderFields;
using testing::TestApp;
using testing::installRom;
using testing::makeRomImage;

// One machine kind and header with the registers expected after reset. A nonzero f also means that
// the separate Z, H and C flags are set.
struct KindCase {
    int kind;
    uint8_t cgbFlag;
    uint8_t sgbFlag;
    uint8_t a, f;
    uint16_t bc, de, hl;
    int cgbMode;
};

TEST(MachineReset, RegistersByKindAndMode) {
    // The handhelds' boot values; a Super GB in Super GB mode has its own
    // (A 0xFF on the Super GB 2), a Color game in Color mode keeps A 0x11.
    const uint16_t de = 0x00D8, hl = 0x014D;
    // Kind and header act together. The Game Boy Advance kind runs even a monochrome cartridge in
    // Color mode and has B at 1, while the Super GB 2 stays out of Color mode for a cartridge
    // flagged 0x80. The automatic kind takes the values of whichever machine the header suggests.
    const KindCase cases[] = {
        {SystemGb, 0x00, 0, 0x01, 0xB0, 0x0013, de, hl, 0},
        {SystemPocket, 0x00, 0, 0xFF, 0xB0, 0x0013, de, hl, 0},
        {SystemGba, 0x80, 0, 0x11, 0xB0, 0x0113, de, hl, 1},
        {SystemColor, 0x80, 0, 0x11, 0xB0, 0x0013, de, hl, 1},
        {SystemAuto, 0x80, 0, 0x11, 0xB0, 0x0013, de, hl, 1},
        {SystemAuto, 0x00, 0, 0x01, 0xB0, 0x0013, de, hl, 0},
        {SystemGba, 0x00, 0, 0x11, 0xB0, 0x0113, de, hl, 1},
        {SystemSgb, 0x00, 3, 0x01, 0x00, 0x0014, 0x0000, 0xC060, 0},
        {SystemSgb2, 0x00, 3, 0xFF, 0x00, 0x0014, 0x0000, 0xC060, 0},
        {SystemSgb, 0x00, 0, 0x01, 0x00, 0x0014, 0x0000, 0xC060, 0},
        {SystemSgb2, 0x80, 3, 0xFF, 0x00, 0x0014, 0x0000, 0xC060, 0},
        {SystemAuto, 0x00, 3, 0x01, 0x00, 0x0014, 0x0000, 0xC060, 0},
    };
    for (const KindCase& c : cases) {
        TestApp t;
        // Must precede installRom, which resets the machine and picks the register values by kind.
        t.machine->systemKind = c.kind;
        HeaderFields f;
        f.cgb = c.cgbFlag;
        f.sgb = c.sgbFlag;
        // A header's Super GB flag counts only together with the old licensee code 0x33.
        f.oldLicensee = 0x33;
        installRom(*t.machine, makeRomImage(f));
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " sgb " << int(c.sgbFlag));
        EXPECT_EQ(t.machine->regA, c.a);
        EXPECT_EQ(t.machine->regF, c.f);
        // 0xB0 is Z, H and C set with N clear, so the three flags are either all 1 or, for F = 0,
        // all 0.
        const int flags = c.f ? 1 : 0;
        EXPECT_EQ(t.machine->flagZ, flags);
        EXPECT_EQ(t.machine->flagC, flags);
        EXPECT_EQ(t.machine->flagH, flags);
        EXPECT_EQ(t.machine->regBC, c.bc);
        EXPECT_EQ(t.machine->regDE, c.de);
        EXPECT_EQ(t.machine->regHL, c.hl);
        EXPECT_EQ(t.machine->cgbMode, c.cgbMode);
        EXPECT_EQ(t.machine->regPC, 0x0100);
        EXPECT_EQ(t.machine->regSP, 0xFFFE);
        EXPECT_EQ(t.machine->flagN, 0);
        EXPECT_EQ(t.app.emulationRunning, 1);
    }
}

TEST(MachineReset, LcdRegistersInMonochromeAndColorMode) {
    TestApp mono, color;
    installRom(*mono.machine, makeRomImage({}));
    EXPECT_EQ(mono.machine->memory[LY], 0x00);
    EXPECT_EQ(mono.machine->memory[STAT], 0x81);

    HeaderFields f;
    f.cgb = 0xC0;
    installRom(*color.machine, makeRomImage(f));
    EXPECT_EQ(color.machine->memory[LY], 0x90);
    EXPECT_EQ(color.machine->memory[STAT], 0x81);
    EXPECT_EQ(color.machine->memory[BCPS], 0xC0);
    // Color mode reads video and work RAM from their own buffers, starting with video bank 0 and
    // work bank 1.
    EXPECT_EQ(color.machine->readPage[8], color.machine->vram);
    EXPECT_EQ(color.machine->readPage[13], color.machine->wram + 0x1000);
}

// Bytes planted before the reset show what it clears: 0xC000 is overwritten with 0, while 0xCFFF
// and 0x9FFF keep their values.
TEST(MachineReset, MemoryImageAfterReset) {
    TestApp t;
    t.machine->memory[0xCFFF] = 0x5A;
    t.machine->memory[0x9FFF] = 0xA5;
    t.machine->memory[0xC000] = 0x77;
    installRom(*t.machine, makeRomImage({}));
    Machine& m = *t.machine;
    // The top four bits pick the page and the low twelve the offset, so 0xBCCC is page 11, offset
    // 0xCCC. This looks at the mapped bytes directly, with no register handling.
    auto read = [&](uint16_t a) { return m.readPage[a >> 12][a & 0xFFF]; };
    EXPECT_EQ(read(0xBCCC), 0xC9);
    EXPECT_EQ(read(0xC100), 0xFF);
    EXPECT_EQ(read(0xC000), 0x00);
    EXPECT_EQ(read(0xCFFF), 0x5A);
    EXPECT_EQ(read(0x9FFF), 0xA5);
    EXPECT_EQ(read(0xA000), 0xFF);
    EXPECT_EQ(read(0xFEA0), 0xFF);
    EXPECT_EQ(m.memory[IF], 0xE1);
    EXPECT_EQ(m.memory[LCDC], 0x91);
    EXPECT_EQ(m.memory[BGP], 0xFC);
    // Both bases follow from LCDC 0x91: bit 3 clear gives map 0x1800, bit 4 set gives tile data at
    // 0.
    EXPECT_EQ(m.bgMapBase, 0x1800);
    EXPECT_EQ(m.tileDataBase, 0);
    EXPECT_EQ(m.romBankLow, 1);
    EXPECT_EQ(m.pendingWy, -1);
}

TEST(MachineReset, CartridgeRamWindowByKindAndSize) {
    struct Case {
        uint8_t type, ramSize;
        bool inCartRam;
        uint8_t filler;
    };
    const Case cases[] = {
        {0x06, 0, false, 0x0F},  // MBC2: 0x0F everywhere in 0xA000-0xBFFF
        {0x03, 2, false, 0xFF},  // 8 KiB stays in the memory image
        {0x03, 3, true, 0xFF},   // 32 KiB and more: cartRam from the start
    };
    for (const Case& c : cases) {
        TestApp t;
        HeaderFields f;
        f.type = c.type;
        f.ramSize = c.ramSize;
        installRom(*t.machine, makeRomImage(f));
        Machine& m = *t.machine;
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type));
        // Pages 10 and 11 together cover 0xA000-0xBFFF and must point into the same buffer, 0x1000
        // bytes apart.
        EXPECT_EQ(m.readPage[10], c.inCartRam ? m.cartRam : m.memory + 0xA000);
        EXPECT_EQ(m.readPage[11], c.inCartRam ? m.cartRam + 0x1000 : m.memory + 0xB000);
        if (!c.inCartRam) {
            EXPECT_EQ(m.memory[0xA000], c.filler);
            EXPECT_EQ(m.memory[0xBFFF], c.filler);
        }
    }
}

// A reset with argument 0 leaves cgbMode at 1 although the kind has changed; argument 1 chooses
// again and gets 0.
TEST(MachineReset, PartialResetKeepsTheModes) {
    TestApp t;
    HeaderFields f;
    f.cgb = 0x80;
    installRom(*t.machine, makeRomImage(f));
    ASSERT_EQ(t.machine->cgbMode, 1);
    t.machine->systemKind = SystemGb;  // a full reset would now choose monochrome
    resetMachine(*t.machine, 0);
    EXPECT_EQ(t.machine->cgbMode, 1);
    resetMachine(*t.machine, 1);
    EXPECT_EQ(t.machine->cgbMode, 0);
}

// Construction differs from reset: N is 1 and the low ROM bank 0, where a reset gives 0 and 1.
// Memory stays null until allocateMachineMemory, which fills all 0x20000 bytes of cartridge RAM
// with 0xFF as far as both ends show. Release nulls the pointers, which is what lets it run twice.
TEST(MachineReset, ConstructionValues) {
    App app;
    Machine m;
    constructMachine(m, &app);
    EXPECT_EQ(m.flagN, 1);
    EXPECT_EQ(m.romBankLow, 0);
    EXPECT_EQ(m.lcdClock, 82);
    EXPECT_EQ(m.huc3.writing, 2);
    EXPECT_EQ(m.memory, nullptr);
    ASSERT_TRUE(allocateMachineMemory(m));
    EXPECT_EQ(m.cartRam[0], 0xFF);
    EXPECT_EQ(m.cartRam[0x1FFFF], 0xFF);
    releaseMachine(m);
    EXPECT_EQ(m.memory, nullptr);
    EXPECT_EQ(m.cartInfo, nullptr);
    releaseMachine(m);  // null pointers are skipped
}

}  // namespace
}  // namespace velnor
