#include <gtest/gtest.h>

#include <cstring>

#include "records/io_register.h"
#include "system/run_frame.h"
#include "sgb_fixture.h"

using namespace velnor;
using velnor::testing::packet;
using velnor::testing::SgbRig;

namespace {

TEST(SgbCommands, PaletteCommandsShareColourZero) {
    struct Case {
        int command, a, b;
    };
    for (const Case c : {Case{0x00, 0, 1}, Case{0x01, 2, 3}, Case{0x02, 0, 3}, Case{0x03, 1, 2}}) {
        SgbRig r;
        r.dispatch({packet(c.command, 1, {0x01, 0x10, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,
                                          0x05, 0x00, 0x06, 0x00, 0x07, 0x00})});
        const uint16_t* colors = r.sgb().sgbColors;
        SCOPED_TRACE(c.command);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(colors[c.a * 4 + i], i == 0 ? 0x1001 : 1 + i);
            EXPECT_EQ(colors[c.b * 4 + i], i == 0 ? 0x1001 : 4 + i);
        }
    }
}

TEST(SgbCommands, Pal01CancelsOnlyTheFreeze) {
    for (int mode : {1, 2, 3}) {
        SgbRig r;
        r.sgb().sgbMaskMode = mode;
        r.dispatch({packet(0x00, 1)});
        EXPECT_EQ(r.sgb().sgbMaskMode, mode == 1 ? 0 : mode);
        r.dispatch({packet(0x01, 1)});  // PAL23 leaves every mask
        EXPECT_EQ(r.sgb().sgbMaskMode, mode == 1 ? 0 : mode);
    }
}

TEST(SgbCommands, ColourZeroRedrawsABorderThatShowsIt) {
    SgbRig r;
    // The reset's empty border is palette 5; palette 4 in the corners
    // shows colour 0.
    for (int i = 1; i < 2048; i += 2) r.sgb().sgbBorderMap[i] = 0;
    renderBorder(r.app);
    ASSERT_EQ(r.sgb().sgbBorderUsesColor0, 1);
    r.dispatch({packet(0x00, 1, {0x34, 0x12})});
    for (int entry : {64, 80, 96, 112}) EXPECT_EQ(r.sgb().sgbColors[entry], 0x1234);
    EXPECT_EQ(r.sgb().sgbBorderImage[0], 0x1234);
    EXPECT_EQ(r.sgb().sgbBorderImage[255 * 1 + 223 * 256], 0x1234);
    // PAL23's colour 0 is not shown and redraws nothing.
    r.dispatch({packet(0x01, 1, {0x21, 0x43})});
    EXPECT_EQ(r.sgb().sgbBorderImage[0], 0x1234);
    EXPECT_EQ(r.sgb().sgbColors[64], 0x1234);

    // A border whose palette 4 colour 0 lies only outside the corners
    // (here everything but them uses palette 5) is not redrawn.
    SgbRig s;
    renderBorder(s.app);
    EXPECT_EQ(s.sgb().sgbBorderUsesColor0, 0);
    s.dispatch({packet(0x00, 1, {0x34, 0x12})});
    EXPECT_EQ(s.sgb().sgbColors[64], 0);
}

TEST(SgbCommands, PalSetFromSystemPalettes) {
    SgbRig r;
    for (int i = 0; i < 2048; ++i) r.sgb().sgbSystemPalettes[i] = static_cast<uint16_t>(i);
    for (int i = 0; i < 360; ++i) r.sgb().sgbAttrFiles[44 * 360 + i] = 2;
    r.sgb().sgbMaskMode = 2;
    // Numbers 3, 44 + 256, 255 + 256 and 0 (only bit 0 of the high byte counts).
    r.dispatch({packet(0x0A, 1, {3, 0, 44, 0xFF, 0xFF, 0x01, 0, 0xFE, 0})});
    const uint16_t* c = r.sgb().sgbColors;
    const int numbers[4] = {3, 300, 511, 0};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c[k * 4 + i], numbers[k] * 4 + i) << k;
    EXPECT_EQ(r.sgb().sgbMaskMode, 2);
    EXPECT_EQ(r.attr(5, 5), 0);

    // P9: bit 7 runs ATTR_SET (file 50 is file 44), bit 6 lifts the mask
    // and skips the rest of the frame.
    r.dispatch({packet(0x0A, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0 | 50})});
    EXPECT_EQ(r.attr(5, 5), 2);
    EXPECT_EQ(r.sgb().sgbMaskMode, 0);
    EXPECT_EQ(r.m->lcdWarmupFrames, 1);
}

TEST(SgbCommands, AttrBlkByControl) {
    // One block from (2, 2) to (6, 5): inside palette 1, line 2, outside 0,
    // over a map of palette 3. Cells: inside (4, 3), edge (2, 3), outside (10, 10).
    struct Case {
        int control, inside, edge, outside;
    };
    const Case cases[] = {{0, 3, 3, 3}, {1, 1, 1, 3}, {2, 3, 2, 3}, {3, 1, 2, 3},
                          {4, 3, 3, 0}, {5, 1, 3, 0}, {6, 3, 2, 0}, {7, 1, 2, 0}};
    for (const Case& c : cases) {
        SgbRig r;
        r.fillAttr(3);
        r.dispatch({packet(0x04, 1, {1, c.control | 0xF8, 0x01 | 0x08 | 0x00, 2, 2, 6, 5})});
        SCOPED_TRACE(c.control);
        EXPECT_EQ(r.attr(4, 3), c.inside);
        EXPECT_EQ(r.attr(2, 3), c.edge);
        EXPECT_EQ(r.attr(6, 5), c.edge);
        EXPECT_EQ(r.attr(10, 10), c.outside);
    }
}

TEST(SgbCommands, AttrBlkSetCountAndOrder) {
    SgbRig r;
    r.fillAttr(0);
    // Count 0 runs one set; the second set's bytes are not used.
    r.dispatch({packet(0x04, 1, {0, 1, 1, 0, 0, 19, 17, 1, 2, 0, 0, 19, 17})});
    EXPECT_EQ(r.attr(5, 5), 1);
    // Later sets paint over earlier ones; a count above 12 stays in the packet.
    auto first = packet(0x04, 3, {255, 1, 1, 0, 0, 19, 17, 1, 3, 4, 4, 8, 8});
    r.dispatch({first, {}, {}});
    EXPECT_EQ(r.attr(6, 6), 3);
    EXPECT_EQ(r.attr(1, 1), 1);
}

TEST(SgbCommands, AttrLinAndDivClampTheirLines) {
    SgbRig r;
    r.fillAttr(0);
    // Row 30 is row 17, column 25 is column 19.
    r.dispatch({packet(0x05, 1, {2, 0x80 | 0x20 | 30, 0x40 | 25})});
    EXPECT_EQ(r.attr(0, 17), 1);
    EXPECT_EQ(r.attr(19, 0), 2);
    EXPECT_EQ(r.attr(19, 17), 2);  // the column came last
    EXPECT_EQ(r.attr(18, 16), 0);

    // Horizontal division at row 5: before 1 above it, line 2, after 3.
    r.dispatch({packet(0x06, 1, {0x40 | 0x20 | 0x04 | 0x03, 5})});
    EXPECT_EQ(r.attr(7, 4), 1);
    EXPECT_EQ(r.attr(7, 5), 2);
    EXPECT_EQ(r.attr(7, 6), 3);
    // Vertical division at column 200 = column 19.
    r.dispatch({packet(0x06, 1, {0x20 | 0x04 | 0x03, 200})});
    EXPECT_EQ(r.attr(18, 0), 1);
    EXPECT_EQ(r.attr(19, 17), 2);
}

TEST(SgbCommands, AttrChrInBothDirections) {
    SgbRig r;
    r.fillAttr(3);
    // Left to right from (18, 16), six entries 1, 2, 0, 1, 2, 0: rows wrap.
    r.dispatch({packet(0x07, 1, {18, 16, 6, 0, 0, 0x61, 0x80})});
    EXPECT_EQ(r.attr(18, 16), 1);
    EXPECT_EQ(r.attr(19, 16), 2);
    EXPECT_EQ(r.attr(0, 17), 0);  // written in this direction
    EXPECT_EQ(r.attr(1, 17), 1);
    EXPECT_EQ(r.attr(2, 17), 2);
    EXPECT_EQ(r.attr(3, 17), 0);
    // Past the last row the writing ends: the count of 360 stops at (19, 17).
    r.fillAttr(3);
    r.dispatch({packet(0x07, 1, {19, 17, 0x68, 1, 0, 0x55})});
    EXPECT_EQ(r.attr(19, 17), 1);
    EXPECT_EQ(r.attr(0, 0), 3);

    // Top to bottom from (5, 16): entries 1, 0, 2, 0 go to (5, 16), (5, 17),
    // (6, 0), (6, 1); the zeros leave their cells alone.
    r.fillAttr(3);
    r.dispatch({packet(0x07, 1, {5, 16, 4, 0, 1, 0x48})});
    EXPECT_EQ(r.attr(5, 16), 1);
    EXPECT_EQ(r.attr(5, 17), 3);
    EXPECT_EQ(r.attr(6, 0), 2);
    EXPECT_EQ(r.attr(6, 1), 3);
    // Start coordinates beyond the map are its last column and row; the
    // count takes 9 bits.
    r.fillAttr(3);
    r.dispatch({packet(0x07, 1, {31, 31, 1, 0xFE, 0, 0x40})});
    EXPECT_EQ(r.attr(19, 17), 1);
}

TEST(SgbCommands, AttrSetUsesTheLastFileAbove44) {
    SgbRig r;
    for (int f = 0; f < 45; ++f) std::memset(r.sgb().sgbAttrFiles + f * 360, f & 3, 360);
    r.sgb().sgbMaskMode = 3;
    r.dispatch({packet(0x16, 1, {43})});
    EXPECT_EQ(r.attr(0, 0), 43 & 3);
    EXPECT_EQ(r.sgb().sgbMaskMode, 3);
    r.dispatch({packet(0x16, 1, {0x40 | 50})});
    EXPECT_EQ(r.attr(19, 17), 44 & 3);
    EXPECT_EQ(r.sgb().sgbMaskMode, 0);
}

TEST(SgbCommands, MaskEnScreens) {
    SgbRig r;
    Machine& m = *r.m;
    auto bufferIs = [&](int i, uint32_t v) {
        const uint32_t* b = reinterpret_cast<const uint32_t*>(m.frameBuffers[i]);
        return b[0] == v && b[160 * 144 - 1] == v;
    };
    r.sgb().sgbColors[0] = 0x001F;
    fillAllFrameBuffers(m, 0x123456);
    int blits = r.display->blitCount;
    r.dispatch({packet(0x17, 1, {2})});
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(bufferIs(i, 0)) << i;
    EXPECT_EQ(r.display->blitCount, blits + 1);
    r.dispatch({packet(0x17, 1, {3 | 0xFC})});
    EXPECT_EQ(r.sgb().sgbMaskMode, 3);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(bufferIs(i, r.out(0x001F))) << i;
    r.dispatch({packet(0x17, 1, {0})});
    EXPECT_EQ(m.lcdWarmupFrames, 1);

    // Freeze: with mixing the newest finished frame alone is shown; without
    // it nothing is drawn.
    r.app.settings.mixFrames = 1;
    selectPresentCallbacks(r.app);
    fillRenderTarget(m, 0x111111);
    std::memset(m.frameBufferRing[1], 0x22, 160 * 144 * 4);
    blits = r.display->blitCount;
    r.dispatch({packet(0x17, 1, {1})});
    EXPECT_EQ(r.display->blitCount, blits + 1);
    EXPECT_EQ(shownPixel(*r.display, 10, 10), 0x22222222u);
    r.dispatch({packet(0x17, 1, {1})});  // already frozen: nothing more
    EXPECT_EQ(r.display->blitCount, blits + 1);
    r.app.settings.mixFrames = 0;
    r.dispatch({packet(0x17, 1, {0})});
    r.dispatch({packet(0x17, 1, {1})});
    EXPECT_EQ(r.display->blitCount, blits + 1);
}

}  // namespace

namespace {

// Frames of a halted machine: the LCD sequence alone runs.
void runFrames(SgbRig& r, int frames) {
    r.m->haltState = 2;
    r.m->ime = 0;
    for (int f = 0; f < frames; ++f) runFrame(r.app);
}

TEST(SgbCommands, MaskStopsDrawingPresentingAndLcdOffBlanking) {
    for (bool lcdOn : {true, false}) {
        SgbRig r;
        r.app.settings.lcdOffClearScreen = 1;
        if (!lcdOn) ioWrite(*r.m, LCDC, 0x11);
        runFrames(r, 2);
        for (int mode : {1, 2, 3}) {
            SCOPED_TRACE(::testing::Message() << "LCD " << lcdOn << " mask " << mode);
            r.sgb().sgbMaskMode = mode;
            fillRenderTarget(*r.m, 0x123456);
            const int blits = r.display->blitCount;
            runFrames(r, 3);
            EXPECT_EQ(r.display->blitCount, blits);
            EXPECT_EQ(r.pixel(5, 5), 0x123456u);
        }
        r.sgb().sgbMaskMode = 0;
        const int blits = r.display->blitCount;
        runFrames(r, 3);
        EXPECT_GE(r.display->blitCount, blits + 2) << lcdOn;
        EXPECT_NE(r.pixel(5, 5), 0x123456u) << lcdOn;
    }
}

}  // namespace
