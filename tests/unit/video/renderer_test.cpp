#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "records/io_register.h"
#include "video/palette.h"
#include "video_fixture.h"

using velnor::testing::VideoRig;
using namespace velnor;

namespace {

// Colours of the first `n` pixels of line y as shade numbers (-1 = other).
std::vector<int> shades(const VideoRig& r, int y, int from, int n) {
    std::vector<int> v;
    for (int x = from; x < from + n; ++x) {
        int s = -1;
        for (int k = 0; k < 4; ++k)
            if (r.pixel(x, y) == r.shade(k)) s = k;
        v.push_back(s);
    }
    return v;
}

}  // namespace

TEST(Renderer, FineScrollAndMapWrap) {
    VideoRig r;
    r.solidTile(1, 1);
    r.solidTile(2, 2);
    r.solidTile(3, 3);
    uint8_t* map = r.vram() + 0x1800;
    map[31] = 1;
    map[0] = 2;
    map[1] = 3;
    r.reg(SCX) = 31 * 8 + 5;  // SCX: column 31, fine scroll 5
    r.emptySpriteOn(0);
    r.line(0);
    // Column 31 gives 3 pixels, then the map wraps to column 0.
    EXPECT_EQ(shades(r, 0, 0, 12), (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3}));
    EXPECT_EQ(r.owner(0), 1);
    EXPECT_EQ(r.owner(3), 2);
}

TEST(Renderer, SignedTileAddressing) {
    VideoRig r;
    r.setLcdc(0x83);             // tiles around 0x9000
    r.solidTile(0x100, 3);       // tile number 0 -> 0x9000
    r.solidTile(0x80, 1);        // tile number 0x80 -> 0x8800
    r.vram()[0x1800] = 0;
    r.vram()[0x1801] = 0x80;
    r.line(0);
    EXPECT_EQ(shades(r, 0, 7, 2), (std::vector<int>{3, 1}));
}

TEST(Renderer, WindowStartColumn) {
    struct Case {
        int wx;
        int firstWindowX;  // -1: no window
        int cutTilePixels; // pixels of the first window tile still shown
    };
    const Case cases[] = {{0, 0, 1}, {3, 0, 4}, {6, 0, 7}, {7, 0, 8}, {100, 93, 8}, {166, 159, 1},
                          {167, -1, 0}};
    for (const Case& c : cases) {
        VideoRig r;
        r.setLcdc(0x93 | 0x20 | 0x40);  // window on, map 0x9C00
        r.solidTile(1, 1);
        r.solidTile(2, 2);
        r.vram()[0x1C00] = 1;
        r.vram()[0x1C01] = 2;
        r.reg(WY) = 0;
        r.reg(WX) = static_cast<uint8_t>(c.wx);
        r.emptySpriteOn(0);
        r.line(0);
        SCOPED_TRACE(c.wx);
        if (c.firstWindowX < 0) {
            EXPECT_EQ(shades(r, 0, 159, 1)[0], 0);
            EXPECT_EQ(r.m->windowLineMarker, -1);
            continue;
        }
        if (c.firstWindowX > 0) {
            EXPECT_EQ(shades(r, 0, c.firstWindowX - 1, 1)[0], 0);
        }
        const int x = c.firstWindowX;
        EXPECT_EQ(shades(r, 0, x, 1)[0], 1);
        EXPECT_EQ(r.owner(x), 0x101);
        EXPECT_EQ(shades(r, 0, x + c.cutTilePixels - 1, 1)[0], 1);
        if (x + c.cutTilePixels < 160) {
            EXPECT_EQ(shades(r, 0, x + c.cutTilePixels, 1)[0], 2);
        }
        EXPECT_EQ(r.m->windowLineMarker, 1);
    }
}

TEST(Renderer, WindowLineCounterSkipsUndrawnLines) {
    VideoRig r;
    // Window tile whose row n has colour n mod 4.
    for (int row = 0; row < 8; ++row) r.tileRow(1, row, row & 3);
    for (int i = 0; i < 32; ++i) r.vram()[0x1800 + i] = 1;
    r.reg(WX) = 7;
    r.reg(WY) = 2;
    r.setLcdc(0x93 | 0x20);
    r.line(0);  // above WY: not started
    r.line(1);
    EXPECT_EQ(r.m->windowLineMarker, -1);
    r.line(2);  // window rows 0..3 on lines 2..5
    r.line(3);
    r.line(4);
    r.line(5);
    r.setLcdc(0x93);  // off for two lines
    r.line(6);
    r.line(7);
    r.setLcdc(0x93 | 0x20);
    r.line(8);  // continues with window row 4, not row 6
    EXPECT_EQ(r.m->windowLineMarker, 5);
    EXPECT_EQ(shades(r, 8, 0, 1)[0], 0);  // row 4: colour 0
    EXPECT_EQ(shades(r, 5, 0, 1)[0], 3);  // row 3
}

TEST(Renderer, MonochromeLcdcBit0BlanksBackgroundAndWindow) {
    VideoRig r;
    r.solidTile(0, 2);
    r.m->bgpShades[0] = 1;  // the fill uses the shade of colour 0
    r.solidTile(1, 3);
    r.sprite(0, 16, 8, 1);
    r.reg(WY) = 0;
    r.reg(WX) = 7;
    r.setLcdc((0x93 | 0x20) & ~1);
    r.line(0);
    EXPECT_EQ(shades(r, 0, 0, 10), (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 1, 1}));
    EXPECT_EQ(r.owner(9), 0);
    EXPECT_EQ(r.m->windowLineMarker, -1);

    // With the background switched off by the user the window still shows.
    r.app.screen.layerEnable = 6;
    r.setLcdc(0x93 | 0x20);
    r.m->bgpShades[2] = 2;
    r.line(1);
    EXPECT_EQ(r.owner(20), 0x102);  // window pixel of colour 2
}

TEST(Renderer, ColorGameLcdcBit0PutsSpritesInFront) {
    VideoRig r(32, SystemColor, true);
    ASSERT_EQ(r.m->cgbMode, 1);
    r.m->bgPaletteRam[1] = 0x001F;   // palette 0 colour 1: red
    r.m->objPaletteRam[3] = 0x7C00;  // palette 0 colour 3: blue
    r.solidTile(1, 1);
    r.solidTile(2, 3);
    for (int i = 0; i < 32; ++i) r.vram(0)[0x1800 + i] = 1;
    r.sprite(0, 16, 8, 2, 0x80);  // behind background colours 1-3
    r.setLcdc(0x93);
    r.line(0);
    EXPECT_EQ(r.pixel(0, 0), r.out(0x001F));
    r.setLcdc(0x92);  // bit 0 clear: background still drawn, sprite in front
    r.line(1);
    EXPECT_EQ(r.pixel(0, 1), r.out(0x7C00));
    EXPECT_EQ(r.pixel(8, 1), r.out(0x001F));
}

// The line's pixels go through the colour table as they are drawn: tiles
// (whole and cut by the fine scroll), sprites and a blank line give the
// table's pixel of their colour at both depths.
TEST(Renderer, PixelsAtBothDepths) {
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        VideoRig r(bits, SystemColor, true);
        r.solidTile(1, 3);
        r.solidTile(2, 1);
        for (int i = 0; i < 32; ++i) r.vram(0)[0x1800 + i] = static_cast<uint8_t>(1 + (i & 1));
        r.vram(1)[0x1800 + 1] = 5;  // the second tile in palette 5
        r.m->bgPaletteRam[0 * 4 + 3] = 0x03E0;
        r.m->bgPaletteRam[5 * 4 + 1] = 0x001F;
        r.m->objPaletteRam[2 * 4 + 3] = 0x7C00;
        r.reg(SCX) = 3;  // the first tile cut to five pixels
        r.sprite(0, 16, 8 + 40, 1, 2);
        r.line(0);
        EXPECT_EQ(r.pixel(0, 0), r.out(0x03E0));
        EXPECT_EQ(r.pixel(4, 0), r.out(0x03E0));
        EXPECT_EQ(r.pixel(5, 0), r.out(0x001F));
        EXPECT_EQ(r.pixel(12, 0), r.out(0x001F));
        EXPECT_EQ(r.pixel(13, 0), r.out(0x03E0));
        EXPECT_EQ(r.pixel(40, 0), r.out(0x7C00));
        EXPECT_EQ(r.pixel(47, 0), r.out(0x7C00));
        EXPECT_EQ(r.pixel(159, 0), r.out(0x03E0));
        // A monochrome machine with LCDC bit 0 clear fills the line.
        VideoRig mono(bits);
        mono.setLcdc(0x92);
        mono.line(1);
        for (int x : {0, 80, 159}) EXPECT_EQ(mono.pixel(x, 1), mono.shade(0));
    }
}

TEST(Renderer, SpriteLimitAndHiddenSprites) {
    for (bool limit : {true, false}) {
        VideoRig r;
        r.app.settings.spriteLimit = limit;
        r.solidTile(1, 3);
        r.sprite(0, 16, 0, 1);    // X = 0: hidden, not counted
        r.sprite(1, 16, 168, 1);  // X = 168: hidden, not counted
        r.sprite(2, 0, 50, 1);    // Y = 0: hidden
        for (int i = 0; i < 11; ++i) r.sprite(3 + i, 16, 8 + i * 8, 1);
        r.line(0);
        SCOPED_TRACE(limit);
        EXPECT_EQ(r.m->lineSpriteCount, limit ? 10 : 11);
        EXPECT_EQ(shades(r, 0, 72, 1)[0], 3);  // the tenth
        EXPECT_EQ(shades(r, 0, 80, 1)[0], limit ? 0 : 3);  // the eleventh
    }
}

TEST(Renderer, SpriteAgainstSprite) {
    struct Case {
        int kind;
        int x0, x1;   // raw X of sprites 0 (colour 1) and 1 (colour 3)
        int probe;    // screen column in both
        int expected; // shade shown
    };
    const Case cases[] = {
        {SystemGb, 20, 20, 14, 1},     // equal X: lower index in front
        {SystemGb, 20, 16, 13, 3},     // smaller X in front
        {SystemGb, 16, 20, 13, 1},
        {SystemColor, 20, 16, 13, 1},  // Color: lower index always in front
    };
    for (const Case& c : cases) {
        VideoRig r(32, c.kind, false);
        r.solidTile(1, 1);
        r.solidTile(2, 3);
        r.sprite(0, 16, c.x0, 1);
        r.sprite(1, 16, c.x1, 2);
        r.line(0);
        SCOPED_TRACE(c.x1);
        const uint16_t* obj = r.m->objPaletteRam;  // Color: compatibility colours
        const uint32_t want =
            c.kind == SystemGb ? r.shade(c.expected) : r.out(obj[c.expected]);
        EXPECT_EQ(r.pixel(c.probe, 0), want);
    }
}

TEST(Renderer, PriorityBitAgainstWindowColours) {
    VideoRig r;
    r.tileRow(1, 0, 0);
    r.solidTile(2, 3);
    r.vram()[0x1800] = 1;  // window colour 0 at x 0..7
    r.vram()[0x1801] = 0;  // tile 0 is colour 0 as well
    r.solidTile(0, 0);
    r.solidTile(3, 1);
    r.vram()[0x1801] = 3;  // window colour 1 at x 8..15
    r.reg(WY) = 0;
    r.reg(WX) = 7;
    r.setLcdc(0x93 | 0x20);
    r.sprite(0, 16, 12, 2, 0x80);  // covers x 4..11
    r.line(0);
    EXPECT_EQ(shades(r, 0, 4, 1)[0], 3);  // over window colour 0: visible
    EXPECT_EQ(shades(r, 0, 8, 1)[0], 1);  // over window colour 1: hidden
}

TEST(Renderer, TallSpriteVerticalFlip) {
    VideoRig r;
    r.setLcdc(0x93 | 0x04);
    for (int row = 0; row < 8; ++row) {
        r.tileRow(4, row, 1);
        r.tileRow(5, row, row == 7 ? 3 : 2);
    }
    r.sprite(0, 16, 8, 5, 0x40);  // tile bit 0 ignored: pair 4/5
    r.line(0);
    EXPECT_EQ(shades(r, 0, 0, 1)[0], 3);  // row 15 of the pair
    r.line(15);
    EXPECT_EQ(shades(r, 15, 0, 1)[0], 1);  // row 0
}

TEST(Renderer, ColorAttributesFlipBankAndPalette) {
    VideoRig r(32, SystemColor, true);
    // Tile 1 in bank 1: left column colour 3, the rest colour 1.
    for (int row = 0; row < 8; ++row) {
        uint8_t* t = r.vram(1) + 16 + row * 2;
        t[0] = 0xFF;
        t[1] = 0x80;
    }
    r.vram(0)[0x1800] = 1;
    r.vram(1)[0x1800] = 0x08 | 0x20 | 2;  // bank 1, horizontal flip, palette 2
    r.m->bgPaletteRam[2 * 4 + 3] = 0x03E0;
    r.m->bgPaletteRam[2 * 4 + 1] = 0x001F;
    r.line(0);
    EXPECT_EQ(r.pixel(7, 0), r.out(0x03E0));
    EXPECT_EQ(r.pixel(0, 0), r.out(0x001F));
}

TEST(Renderer, SuperGbColoursFromAttributeMap) {
    VideoRig r;
    r.app.sgb.superGbActive = 1;
    for (int i = 0; i < 16; ++i) r.app.sgb.sgbColors[i] = static_cast<uint16_t>(0x100 + i);
    r.app.sgb.sgbAttrMap[1] = 2;  // cell column 1 of row 0: palette 2
    r.solidTile(1, 2);
    r.vram()[0x1800] = 0;  // colour 0: always palette 0
    r.vram()[0x1801] = 1;
    r.line(0);
    EXPECT_EQ(r.pixel(0, 0), r.out(0x100));
    EXPECT_EQ(r.pixel(8, 0), r.out(0x100 + 2 * 4 + 2));
    r.app.sgb.superGbActive = 0;
}

TEST(Renderer, SuperGbSpriteColoursFollowTheCellUnder) {
    VideoRig r;
    r.app.sgb.superGbActive = 1;
    for (int i = 0; i < 16; ++i) r.app.sgb.sgbColors[i] = static_cast<uint16_t>(0x100 + i);
    r.app.sgb.sgbAttrMap[2] = 3;
    r.app.sgb.sgbAttrMap[4] = 3;
    r.solidTile(1, 2);
    r.m->obp1Shades[2] = 0;  // OBP1 shows colour 2 as shade 0
    r.sprite(0, 16, 16 + 8, 1);
    r.sprite(1, 16, 32 + 8, 1, 0x10);
    r.line(0);
    EXPECT_EQ(r.pixel(16, 0), r.out(0x100 + 3 * 4 + 2));
    EXPECT_EQ(r.pixel(32, 0), r.out(0x100));  // shade 0: palette 0
    r.app.sgb.superGbActive = 0;
}

TEST(Renderer, BlankScreenValues) {
    VideoRig mono;
    mono.m->bgPaletteRam[0] = 0x1234;
    blankScreen(*mono.m);
    EXPECT_EQ(mono.pixel(100, 100), mono.out(0x1234));
    VideoRig color(16, SystemColor, true);
    blankScreen(*color.m);
    EXPECT_EQ(color.pixel(5, 143), color.out(0x7FFF));
}

TEST(Renderer, ColorWindowPriorityAttribute) {
    VideoRig r(32, SystemColor, true);
    // Window tile: left half colour 0, right half colour 1, priority attribute.
    for (int row = 0; row < 8; ++row) r.vram(0)[16 + row * 2] = 0x0F;
    r.vram(0)[0x1800] = 1;
    r.vram(1)[0x1800] = 0x80;
    r.solidTile(2, 3);
    r.m->objPaletteRam[3] = 0x7C00;
    r.reg(WY) = 0;
    r.reg(WX) = 7;
    r.setLcdc(0x93 | 0x20);
    r.sprite(0, 16, 8, 2);
    r.line(0);
    EXPECT_EQ(r.owner(6), 0x301);
    EXPECT_EQ(r.pixel(2, 0), r.out(0x7C00));  // over colour 0: visible
    EXPECT_NE(r.pixel(6, 0), r.out(0x7C00));  // over colour 1: hidden
}

namespace {

// One way of setting up a random screen: every line is drawn twice, directly
// into output pixels and through the line buffer of colour values.
struct DirectCase {
    int bits, kind;
    bool colorGame, superGb, realColors, spriteLimit;
    uint8_t lcdc;
    int layers;
};

void randomScreen(VideoRig& r, const DirectCase& c, unsigned seed) {
    std::mt19937 random(seed);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    r.app.settings.realColors = c.realColors;
    r.app.settings.spriteLimit = c.spriteLimit;
    buildColorLut(r.app);
    r.app.screen.layerEnable = c.layers;
    r.setLcdc(c.lcdc);
    uint8_t* vram = r.m->cgbMode ? r.m->vram : r.m->memory + 0x8000;
    for (int i = 0; i < (r.m->cgbMode ? 0x4000 : 0x2000); ++i) vram[i] = byte();
    for (int i = 0; i < 160; ++i) r.m->memory[0xFE00 + i] = byte() % 176;
    for (int i = 0; i < 32; ++i) {
        r.m->bgPaletteRam[i] = static_cast<uint16_t>(random() & 0x7FFF);
        r.m->objPaletteRam[i] = static_cast<uint16_t>(random() & 0x7FFF);
    }
    for (int i = 0; i < 4; ++i) {
        r.m->bgpShades[i] = byte() & 3;
        r.m->obp0Shades[i] = byte() & 3;
        r.m->obp1Shades[i] = byte() & 3;
    }
    r.reg(SCY) = byte();
    r.reg(SCX) = byte();
    r.reg(WY) = byte() % 100;
    r.reg(WX) = byte() % 170;
    r.app.sgb.superGbActive = c.superGb;
    for (uint8_t& cell : r.app.sgb.sgbAttrMap) cell = byte() & 3;
    for (int i = 0; i < 16; ++i) r.app.sgb.sgbColors[i] = static_cast<uint16_t>(random() & 0x7FFF);
}

}  // namespace

TEST(Renderer, DirectPixelsMatchTheLineBuffer) {
    const DirectCase cases[] = {
        {32, SystemGb, false, false, false, true, 0xF3, 7},
        {16, SystemGb, false, false, false, false, 0xE7, 7},
        {32, SystemGb, false, true, false, true, 0xF3, 7},
        {16, SystemGb, false, true, true, true, 0xE3, 7},
        {32, SystemGb, false, false, true, true, 0xF2, 6},
        {32, SystemColor, true, false, false, true, 0xF3, 7},
        {16, SystemColor, true, false, true, false, 0xE7, 7},
        {32, SystemColor, true, false, true, true, 0xE2, 5},
        {16, SystemColor, false, false, false, true, 0xF3, 7},
        {32, SystemColor, false, false, true, false, 0xE7, 3},
        {16, SystemColor, false, false, false, true, 0xE2, 6},
    };
    for (const DirectCase& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(::testing::Message() << c.bits << "-bit kind " << c.kind << " colour game "
                                            << c.colorGame << " SGB " << c.superGb << " LCDC "
                                            << int(c.lcdc) << " layers " << c.layers << " seed "
                                            << seed);
            VideoRig direct(c.bits, c.kind, c.colorGame), plain(c.bits, c.kind, c.colorGame);
            plain.app.screen.plainLines = true;
            randomScreen(direct, c, seed);
            randomScreen(plain, c, seed);
            for (int y = 0; y < 144; ++y) {
                direct.line(y);
                plain.line(y);
                // The owner codes matter only to the sprites of the line.
                const bool owners = plain.m->lineSpriteCount > 0;
                int differing = 0;
                for (int x = 0; x < 160; ++x)
                    differing += direct.pixel(x, y) != plain.pixel(x, y) ||
                                 (owners && direct.owner(x) != plain.owner(x));
                ASSERT_EQ(differing, 0) << "line " << y;
                ASSERT_EQ(direct.m->lineSpriteCount, plain.m->lineSpriteCount) << "line " << y;
                ASSERT_EQ(direct.m->windowLineMarker, plain.m->windowLineMarker) << "line " << y;
            }
            direct.app.sgb.superGbActive = plain.app.sgb.superGbActive = 0;
        }
    }
}

namespace {

// A change made between two lines, to both machines alike: the direct
// drawing keeps converted palettes and the sprites of each line from one
// line to the next, and must notice every one of these; it also draws a
// monochrome line's background and window in one pass, whose seams move
// with WX, WY and the scroll.
void changeBetweenLines(VideoRig& r, int kind, std::mt19937& random, int ly) {
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    uint8_t* oam = r.m->memory + 0xFE00;
    switch (kind) {
    case 0: oam[byte() % 160] = byte(); break;
    case 1: {
        // A crowd on the next line: more than ten sprites, some at the
        // hidden columns 0 and 168 and at the screen's edges.
        static const int xs[] = {0, 1, 7, 8, 160, 161, 167, 168};
        const int first = byte() % 28;
        for (int i = first; i < first + 12; ++i) {
            oam[i * 4] = static_cast<uint8_t>(ly + 1 + 16 - byte() % 8);
            oam[i * 4 + 1] = static_cast<uint8_t>(byte() % 2 ? xs[byte() % 8] : byte() % 176);
        }
        break;
    }
    case 2: r.setLcdc(r.reg(LCDC) ^ 0x04); break;  // 8x8 / 8x16 sprites
    case 3: r.setLcdc(r.reg(LCDC) ^ (byte() % 2 ? 0x01 : 0x20)); break;
    case 4: r.m->bgPaletteRam[byte() % 32] = static_cast<uint16_t>(random() & 0x7FFF); break;
    case 5: r.m->objPaletteRam[byte() % 32] = static_cast<uint16_t>(random() & 0x7FFF); break;
    case 6:
        r.app.settings.realColors = !r.app.settings.realColors;
        buildColorLut(r.app);
        break;
    case 7: r.m->obp1Shades[byte() % 4] = byte() & 3; break;
    case 8: r.app.settings.spriteLimit = !r.app.settings.spriteLimit; break;
    case 9: {
        // The window's first column at the screen's edges and inside the
        // line: WX 0-6 cut its first tile, 166 leaves one column, 167 and
        // above none.
        static const int wxs[] = {0, 1, 6, 7, 8, 14, 15, 83, 152, 158, 159, 165, 166, 167, 255};
        r.reg(WX) = static_cast<uint8_t>(wxs[byte() % 15]);
        break;
    }
    case 10: {
        // The window starting on the next line, above it, below the screen.
        const int wys[] = {0, ly, ly + 1, ly + 2, 143, 144, 255};
        r.reg(WY) = static_cast<uint8_t>(wys[byte() % 7]);
        break;
    }
    case 11: r.reg(SCX) = byte(); break;
    case 12: r.m->bgpShades[byte() % 4] = byte() & 3; break;
    case 13: {
        // Tile data addressing and the two map bases.
        static const uint8_t bits[] = {0x08, 0x10, 0x40};
        r.setLcdc(r.reg(LCDC) ^ bits[byte() % 3]);
        break;
    }
    default:
        for (int i = 0; i < 160; ++i) oam[i] = byte() % 176;  // an OAM DMA
        break;
    }
}

}  // namespace

TEST(Renderer, DirectPixelsFollowChangesBetweenLines) {
    const DirectCase cases[] = {
        {32, SystemGb, false, false, false, true, 0xF3, 7},
        {16, SystemGb, false, false, false, true, 0xE7, 7},
        {32, SystemColor, true, false, false, true, 0xF3, 7},
        {16, SystemColor, true, false, true, false, 0xE7, 7},
        {32, SystemColor, false, false, false, true, 0xF3, 7},
    };
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << "-bit kind " << c.kind << " colour game "
                                          << c.colorGame);
        VideoRig direct(c.bits, c.kind, c.colorGame), plain(c.bits, c.kind, c.colorGame);
        plain.app.screen.plainLines = true;
        randomScreen(direct, c, 5);
        randomScreen(plain, c, 5);
        std::mt19937 random(11);
        for (int frame = 0; frame < 4; ++frame) {
            for (int y = 0; y < 144; ++y) {
                // Most lines change nothing, so what is kept gets used.
                if (random() % 3 == 0) {
                    const int kind = static_cast<int>(random() % 15);
                    const unsigned seed = random();
                    std::mt19937 a(seed), b(seed);
                    changeBetweenLines(direct, kind, a, y - 1);
                    changeBetweenLines(plain, kind, b, y - 1);
                }
                direct.line(y);
                plain.line(y);
                // The owner codes matter only to the sprites of the line.
                const bool owners = plain.m->lineSpriteCount > 0;
                int differing = 0;
                for (int x = 0; x < 160; ++x)
                    differing += direct.pixel(x, y) != plain.pixel(x, y) ||
                                 (owners && direct.owner(x) != plain.owner(x));
                ASSERT_EQ(differing, 0) << "frame " << frame << " line " << y;
                ASSERT_EQ(direct.m->lineSpriteCount, plain.m->lineSpriteCount)
                    << "frame " << frame << " line " << y;
                ASSERT_EQ(direct.m->windowLineMarker, plain.m->windowLineMarker)
                    << "frame " << frame << " line " << y;
            }
            direct.m->windowLineMarker = plain.m->windowLineMarker = -1;
        }
    }
}

// The window's seam with the background, wherever WX puts it, under every
// fine scroll (the direct drawing stores cut tiles whole, shifted to the
// left edge or blended into the right one); WX moves and the window switches off and on between lines
// (its line counter then skips), and every line has a sprite so that the
// owner codes are compared too.
TEST(Renderer, DirectWindowSeamsMatchTheLineBuffer) {
    const DirectCase cases[] = {
        {32, SystemGb, false, false, false, true, 0xF3, 7},
        {16, SystemGb, false, false, false, true, 0xE3, 7},
        {32, SystemColor, true, false, false, true, 0xF3, 7},
        {16, SystemColor, false, false, false, true, 0xF3, 7},
    };
    static const int wxs[] = {0, 1, 6, 7, 8, 9, 14, 15, 16, 83, 151, 152, 153, 158, 159, 160, 165, 166, 167};
    const int count = static_cast<int>(std::size(wxs));
    for (const DirectCase& c : cases) {
        for (const int scx : {0, 1, 5, 7}) {
            SCOPED_TRACE(::testing::Message() << c.bits << "-bit kind " << c.kind << " SCX " << scx);
            VideoRig direct(c.bits, c.kind, c.colorGame), plain(c.bits, c.kind, c.colorGame);
            plain.app.screen.plainLines = true;
            randomScreen(direct, c, 7);
            randomScreen(plain, c, 7);
            for (VideoRig* r : {&direct, &plain}) {
                r->reg(WY) = 3;
                r->reg(SCX) = static_cast<uint8_t>(scx + 8 * 13);
            }
            for (int frame = 0; frame < 2; ++frame) {
                for (int y = 0; y < 144; ++y) {
                    for (VideoRig* r : {&direct, &plain}) {
                        r->reg(WX) = static_cast<uint8_t>(wxs[(y + frame * 7) % count]);
                        if (y % 23 == 22 || y % 23 == 0) r->setLcdc(r->reg(LCDC) ^ 0x20);
                        // The first window tile reads LCDC's addressing bit
                        // itself, the others the one taken for the line.
                        if (y % 5 == 0) r->reg(LCDC) ^= 0x10;
                        r->emptySpriteOn(y);
                    }
                    direct.line(y);
                    plain.line(y);
                    int differing = 0;
                    for (int x = 0; x < 160; ++x)
                        differing += direct.pixel(x, y) != plain.pixel(x, y) ||
                                     direct.owner(x) != plain.owner(x);
                    ASSERT_EQ(differing, 0) << "frame " << frame << " line " << y << " WX "
                                            << int(direct.reg(WX));
                    ASSERT_EQ(direct.m->windowLineMarker, plain.m->windowLineMarker)
                        << "frame " << frame << " line " << y;
                }
                direct.m->windowLineMarker = plain.m->windowLineMarker = -1;
            }
        }
    }
}
