/*
 * Checks how Super GB data shown on screen as tiles is collected and used: palettes, attribute
 * files, border tiles and the border map. Tests fill video RAM through showBlock, then run the
 * transfer, directly or by dispatching a command packet, and compare SgbState with the bytes on
 * show. The block must be in place before the dispatch, since the transfer reads it at that
 * moment. The border drawing test fills the state by hand instead, and the last tests follow a
 * finished border into a restart in colour, including the battery save.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "records/io_register.h"
#include "sgb_fixture.h"
#include "support/fixtures.h"

using namespace velnor;
using velnor::testing::packet;
using velnor::testing::SgbRig;

namespace {

// Fills the 13 x 20 transfer area of the 0x9800 map with tiles 0, 1, ...
// (unsigned tile data at 0x8000) and returns the 4160 bytes it shows.
std::vector<uint8_t> showBlock(SgbRig& r, uint8_t (*byteAt)(int index)) {
    // LCDC 0x91 selects unsigned tile numbers and the map at 0x9800, so tile n is read from byte n
    // * 16 of video RAM.
    r.setLcdc(0x91);
    std::vector<uint8_t> block(4160);
    // Transfer rows have 20 cells but map rows 32, so cell 20 goes to map offset 32. Tile numbers
    // are single bytes: cells 256 to 259 wrap to tiles 0 to 3, and the last 64 bytes of the block
    // repeat the first 64.
    for (int k = 0; k < 260; ++k) {
        r.vram()[0x1800 + (k / 20) * 32 + k % 20] = static_cast<uint8_t>(k);
        for (int i = 0; i < 16; ++i) block[k * 16 + i] = byteAt((k % 256) * 16 + i);
    }
    for (int i = 0; i < 4096; ++i) r.vram()[i] = byteAt(i);
    return block;
}

// i * 7 alone would repeat every 256 bytes and make tiles 0 and 16 equal; the added high part
// makes byte 0 a 0 and byte 256 a 1.
uint8_t pattern(int i) { return static_cast<uint8_t>(i * 7 + (i >> 8)); }

TEST(SgbTransfer, ReadsTheBackgroundTilesInBothAddressings) {
    SgbRig r;
    const std::vector<uint8_t> block = showBlock(r, pattern);
    sgbVramTransfer(r.app.sgb, *r.m);
    EXPECT_EQ(std::memcmp(r.sgb().sgbTransferBuffer, block.data(), 4160), 0);

    // Signed tile numbers from 0x8800, the map at 0x9C00.
    r.setLcdc(0x89);
    std::memset(r.vram() + 0x1C00, 0, 0x400);
    // Signed numbers count from 0x9000: 0x80 is -128 and gives 0x9000 - 0x800, 0x7F is 127 and
    // gives 0x9000 + 0x7F0.
    r.vram()[0x1C00] = 0x80;  // 0x8800
    r.vram()[0x1C01] = 0x7F;  // 0x97F0
    r.vram()[0x1C00 + 32] = 0x00;  // the second map row starts at tile 20: 0x9000
    r.vram()[0x0800] = 0xA1;
    r.vram()[0x17F0] = 0xB2;
    r.vram()[0x1000] = 0xC3;
    r.m->memory[LCDC] = 0x89;
    sgbVramTransfer(r.app.sgb, *r.m);
    EXPECT_EQ(r.sgb().sgbTransferBuffer[0], 0xA1);
    EXPECT_EQ(r.sgb().sgbTransferBuffer[16], 0xB2);
    EXPECT_EQ(r.sgb().sgbTransferBuffer[20 * 16], 0xC3);
}

TEST(SgbTransfer, PaletteAndAttributeBlocks) {
    SgbRig r;
    const std::vector<uint8_t> block = showBlock(r, pattern);
    r.dispatch({packet(0x0B, 1)});
    // A colour is two bytes, low one first: entry 1 is 0x0E then 0x15, so 0x150E. Entry 2047 ends
    // at byte 4095, before the block's repeated tail.
    for (int i : {0, 1, 1000, 2047})
        EXPECT_EQ(r.sgb().sgbSystemPalettes[i], block[2 * i] | block[2 * i + 1] << 8) << i;

    showBlock(r, [](int) -> uint8_t { return 0xE4; });
    // Each byte holds four cells, highest bits first: 0x1B gives 0, 1, 2, 3 and the 0xE4 after it
    // 3, 2, 1, 0. Cell 16199 is the lowest pair of byte 4049.
    r.vram()[0] = 0x1B;
    r.dispatch({packet(0x15, 1)});
    const uint8_t* files = r.sgb().sgbAttrFiles;
    const uint8_t want[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(files[i], want[i]) << i;
    EXPECT_EQ(files[16199], 0);
}

TEST(SgbTransfer, BorderCompletesWithMapAndTiles) {
    // C0, C1: CHR_TRN of tiles 0x00-0x7F or 0x80-0xFF; P: PCT_TRN. The
    // border is drawn at the step marked.
    struct Case {
        const char* steps;
        int drawnAt;  // -1: never
    };
    // The order matters: a map sent last completes the border after a single tile transfer (C1P),
    // while a map sent first still waits after one half and needs both (PC0 against PC0C1).
    const Case cases[] = {{"C0C0P", 2}, {"C0C1", -1}, {"C0C1P", 2}, {"PC0", -1},
                          {"PC0C1", 2}, {"PC1C0", 2}, {"C1P", 1}};
    for (const Case& c : cases) {
        SgbRig r;
        showBlock(r, pattern);
        const std::string steps = c.steps;
        int drawn = -1;
        // i walks the characters and step counts packets, so PC0C1 has five characters but only
        // steps 0 to 2.
        for (size_t i = 0, step = 0; i < steps.size(); ++step) {
            if (steps[i] == 'P') {
                r.dispatch({packet(0x14, 1)});
                i += 1;
            } else {
                r.dispatch({packet(0x13, 1, {steps[i + 1] == '1' ? 0xFF : 0xFE})});
                i += 2;
            }
            if (drawn < 0 && r.sgb().sgbBorderReceived) drawn = static_cast<int>(step);
        }
        EXPECT_EQ(drawn, c.drawnAt) << c.steps;
        if (drawn >= 0) {
            EXPECT_EQ(r.sgb().sgbBorderParts, 0) << c.steps;
        }
    }
}

TEST(SgbTransfer, PctTrnMapColoursAndTheirColourZero) {
    struct Case {
        uint16_t c113, c125, want113, want125;
    };
    // Entries 113 and 125 are replaced by colour 0 only when they hold exactly 0xF09F and 0
    // together; changing either value leaves both as sent.
    const Case cases[] = {{0xF09F, 0, 0x0123, 0x0123},
                          {0xF09F, 1, 0xF09F, 1},
                          {0x709F, 0, 0x709F, 0}};
    for (const Case& c : cases) {
        SgbRig r;
        std::vector<uint8_t> block = showBlock(r, pattern);
        auto put = [&](int entry, uint16_t v) {
            // The colours follow the 2048 map bytes and start at entry 64, so entry 70 lies at
            // 2048 + 12 = 2060.
            const int at = 2048 + (entry - 64) * 2;
            r.vram()[at] = static_cast<uint8_t>(v);
            r.vram()[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        put(70, 0x4321);
        put(113, c.c113);
        put(125, c.c125);
        r.sgb().sgbColors[0] = 0x0123;
        r.dispatch({packet(0x14, 1)});
        const uint16_t* colors = r.sgb().sgbColors;
        EXPECT_EQ(std::memcmp(r.sgb().sgbBorderMap, block.data(), 2048), 0);
        EXPECT_EQ(colors[70], 0x4321);
        // Colour 0 of the four border palettes comes from sgbColors[0], whatever the block holds
        // there.
        for (int entry : {64, 80, 96, 112}) EXPECT_EQ(colors[entry], 0x0123);
        EXPECT_EQ(colors[113], c.want113) << std::hex << c.c113;
        EXPECT_EQ(colors[125], c.want125) << std::hex << c.c113;
        EXPECT_EQ(r.sgb().sgbBorderParts, 4);
    }
}

TEST(SgbBorder, TilesFlipsAndPalettes) {
    SgbRig r;
    SgbState& s = r.sgb();
    // Tile 1, row 0: pixel 0 colour 5 (planes 0 and 2), pixel 7 colour 10
    // (planes 1 and 3); row 7 pixel 0 colour 15.
    uint8_t* t = s.sgbBorderTiles + 32;
    t[0] = 0x80, t[16] = 0x80;
    t[1] = 0x01, t[17] = 0x01;
    t[14] = t[15] = t[30] = t[31] = 0x80;
    // Every border colour gets its own value, so a pixel tells its palette and colour: 0x1025 is
    // palette 6, colour 5.
    for (int i = 0; i < 64; ++i) s.sgbColors[64 + i] = static_cast<uint16_t>(0x1000 + i);
    auto entry = [&](int column, int row, int tile, int attr) {
        s.sgbBorderMap[(row * 32 + column) * 2] = static_cast<uint8_t>(tile);
        s.sgbBorderMap[(row * 32 + column) * 2 + 1] = static_cast<uint8_t>(attr);
    };
    // Bits 2-3 of the attribute choose among palettes 4 to 7: 0x3B has binary 10 there, so 4 + 2 =
    // 6.
    entry(0, 0, 1, 0x08 | 0x33);     // palette 6; bits 0-1 and 4-5 ignored
    entry(1, 0, 1, 0x40);            // palette 4, horizontal flip
    entry(0, 1, 1, 0x80 | 0x0C);     // palette 7, vertical flip
    entry(31, 27, 1, 0xC4);          // palette 5, both flips, the last tile
    renderBorder(r.app);
    auto px = [&](int x, int y) { return s.sgbBorderImage[y * 256 + x]; };
    EXPECT_EQ(px(0, 0), 0x1000 + 2 * 16 + 5);
    EXPECT_EQ(px(7, 0), 0x1000 + 2 * 16 + 10);
    EXPECT_EQ(px(0, 7), 0x1000 + 2 * 16 + 15);
    EXPECT_EQ(px(8 + 7, 0), 0x1000 + 5);
    EXPECT_EQ(px(8, 0), 0x1000 + 10);
    EXPECT_EQ(px(0, 8 + 7), 0x1000 + 3 * 16 + 5);
    EXPECT_EQ(px(0, 8), 0x1000 + 3 * 16 + 15);
    EXPECT_EQ(px(255, 223), 0x1000 + 16 + 5);
    EXPECT_EQ(px(100, 100), 0x1000 + 16);  // the empty map: palette 5, colour 0
}

TEST(SgbTransfer, FinishedBorderPutsTheFrozenPictureBack) {
    SgbRig r;
    showBlock(r, pattern);
    r.sgb().sgbMaskMode = 1;
    r.dispatch({packet(0x13, 1, {0})});
    // Counted after the tile packet, so that only the drawing caused by the completing map packet
    // is measured.
    const int blits = r.display->blitCount;
    r.dispatch({packet(0x14, 1)});
    // The border, then the game picture over it.
    EXPECT_EQ(r.display->blitCount, blits + 2);
    EXPECT_EQ(r.display->lastDest.width(), r.app.screen.screenRect.width());
}

struct RestartRig {
    SgbRig r{SystemAuto, true};
    velnor::testing::TempDir dir;
    std::vector<std::string> messages;

    // The header names both Color and Super GB support, which lets the game start in Super GB mode
    // and later restart in colour. Saves go to the temporary folder, and messages are collected
    // for the tests to compare.
    RestartRig() {
        r.app.host.messages.context = &messages;
        r.app.host.messages.show = [](void* c, const std::string& t) {
            static_cast<std::vector<std::string>*>(c)->push_back(t);
        };
        r.app.settings.gbcSgbBorder = 2;
        r.app.settings.saveDirectory = dir.path.string();
        velnor::testing::HeaderFields h;
        h.title = "BORDER";
        h.cgb = 0x80;
        h.sgb = 3;
        h.type = 0x03;  // MBC1 + RAM + battery
        h.ramSize = 2;
        velnor::testing::installRom(*r.m, velnor::testing::makeRomImage(h), u"game");
    }
    // One tile half is enough because the map comes last; any restart happens inside the second
    // dispatch.
    void sendBorder() {
        showBlock(r, pattern);
        r.dispatch({packet(0x13, 1, {0})});
        r.dispatch({packet(0x14, 1)});
    }
};

TEST(SgbTransfer, InitialBorderRestartsAColorGameInColour) {
    RestartRig t;
    Machine& m = *t.r.m;
    ASSERT_EQ(t.r.sgb().superGbActive, 1);
    ASSERT_EQ(m.cgbMode, 0);
    m.memory[0xA000] = 0x5A;  // 8 KiB of battery RAM live in the memory image
    // A value no reset leaves behind, so finding 0x0100 afterwards proves that the machine
    // restarted.
    m.regPC = 0x1234;
    t.sendBorder();
    EXPECT_EQ(t.r.sgb().superGbActive, 0);
    EXPECT_EQ(m.cgbMode, 1);
    EXPECT_EQ(m.regPC, 0x0100);
    EXPECT_EQ(m.regA, 0x11);
    EXPECT_TRUE(sgbBorderShown(t.r.app.sgb, t.r.app.settings));  // the border stays around it
    EXPECT_EQ(velnor::testing::readFile(batterySavePath(m, false))[0], 0x5A);
    EXPECT_EQ(m.memory[0xA000], 0x5A);  // read back after the reset
    EXPECT_TRUE(t.messages.empty());

    // Setting 1 keeps Super GB mode after the border.
    RestartRig keep;
    keep.r.app.settings.gbcSgbBorder = 1;
    // The rig was built under setting 2, so the machine is reset again after the change.
    resetMachine(*keep.r.m, 1);
    sgbAllocBuffers(keep.r.app.sgb);
    ASSERT_EQ(keep.r.sgb().superGbActive, 1);
    keep.sendBorder();
    EXPECT_EQ(keep.r.sgb().superGbActive, 1);
    EXPECT_EQ(keep.r.sgb().sgbBorderReceived, 1);
}

TEST(SgbTransfer, RestartReportsBatteryFailures) {
    RestartRig t;
    const std::string save = batterySavePath(*t.r.m, false);
    // Three bytes cannot fill the 8 KiB RAM, so reading back fails too, after the write has failed
    // on the read-only file.
    velnor::testing::writeFile(save, {1, 2, 3});  // shorter than the RAM
    std::filesystem::permissions(save, std::filesystem::perms::owner_read);  // never replaced
    t.sendBorder();
    ASSERT_EQ(t.messages.size(), 2u);
    EXPECT_EQ(t.messages[0], "Writing save file failed!");
    EXPECT_EQ(t.messages[1], "Reading save file failed!");
    // Neither failure stops the restart.
    EXPECT_EQ(t.r.m->cgbMode, 1);
}

}  // namespace
