/*
 * Checks how 15-bit colours become display pixels and how palette choices fill palette memory. The
 * colour table reflects the settings at the time it was built, so tests that set realColors
 * directly call buildColorLut before reading it back through channels32. The others apply
 * monochrome or compatibility palettes and read the raw palette entries or a drawn pixel.
 */
#include <gtest/gtest.h>

#include "video/palette.h"
#include "video_fixture.h"

using velnor::testing::VideoRig;
using namespace velnor;

namespace {

struct Channels {
    int r, g, b;
    bool operator==(const Channels&) const = default;
};

Channels channels32(const VideoRig& rig, uint16_t colour) {
    // Undoes the 32-bit layout, where each channel's five bits sit at the top of a byte: 0xF8F8F8
    // gives 31, 31, 31. In the index, red is the low five bits, so 0x001F is pure red.
    const uint32_t p = rig.app.screen.colorLut32[colour];
    return {static_cast<int>(p >> 19) & 31, static_cast<int>(p >> 11) & 31,
            static_cast<int>(p >> 3) & 31};
}

}  // namespace

TEST(Palette, ColourCorrection) {
    struct Case {
        int kind;
        uint16_t colour;
        Channels want;
    };
    // Correction bleeds channels into each other: pure red on a Color machine drops to 21 and adds
    // 4 to green and blue. The darkest grey, 0x0421, rises to 3 there but falls to 0 on the GBA.
    const Case cases[] = {
        {SystemColor, 0x7FFF, {30, 30, 30}}, {SystemColor, 0x001F, {21, 4, 4}},
        {SystemColor, 0x0421, {3, 3, 3}},    {SystemColor, 0x0000, {0, 0, 0}},
        {SystemGba, 0x7FFF, {28, 28, 28}},   {SystemGba, 0x001F, {24, 2, 2}},
        {SystemGba, 0x0421, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        VideoRig rig(32, c.kind, true);
        rig.app.settings.realColors = true;
        buildColorLut(rig.app);
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(channels32(rig, c.colour), c.want);
        // Bit 15 is not part of the colour.
        EXPECT_EQ(rig.app.screen.colorLut32[c.colour | 0x8000], rig.app.screen.colorLut32[c.colour]);
    }
}

TEST(Palette, PlainTableOnMonochromeMachineEvenWithRealColours) {
    VideoRig rig(32, SystemGb);
    rig.app.settings.realColors = true;
    buildColorLut(rig.app);
    EXPECT_EQ(channels32(rig, 0x7FFF), (Channels{31, 31, 31}));
    EXPECT_EQ(channels32(rig, 0x001F), (Channels{31, 0, 0}));
}

TEST(Palette, MonochromePaletteMenuForm) {
    VideoRig mono(32, SystemGb);
    mono.app.settings.gbPalette = 3;
    applyMonoPalette(*mono.m, MonoPaletteForm::Menu);
    EXPECT_EQ(mono.m->bgPaletteRam[1], 0x3AB0);
    // Palettes take four entries each, so 3 and 7 are the last colours of the first two sprite
    // palettes, which must agree.
    EXPECT_EQ(mono.m->objPaletteRam[3], 0x0462);
    EXPECT_EQ(mono.m->objPaletteRam[7], 0x0462);

    // A Color game keeps its palettes; the choice is only stored.
    VideoRig color(32, SystemColor, true);
    color.m->bgPaletteRam[1] = 0x1234;
    color.app.settings.gbPalette = 3;
    applyMonoPalette(*color.m, MonoPaletteForm::Menu);
    EXPECT_EQ(color.m->bgPaletteRam[1], 0x1234);
}

TEST(Palette, ResetForms) {
    VideoRig color(32, SystemColor, true);
    EXPECT_EQ(color.m->bgPaletteRam[5], 0x7FFF);
    EXPECT_EQ(color.m->bgPaletteRam[1], 0x7FFF);
    EXPECT_EQ(color.m->objPaletteRam[1], 0x5294);
    // Three bytes include the terminator, so the title reads exactly "OS". With it, the reset
    // background entry changes from 0x7FFF to 0x5294.
    std::memcpy(color.m->cartInfo->title, "OS\0", 3);
    applyMonoPalette(*color.m, MonoPaletteForm::Reset);
    EXPECT_EQ(color.m->bgPaletteRam[1], 0x5294);

    VideoRig compat(32, SystemColor, false);  // compatibility set 1
    EXPECT_EQ(compat.m->bgPaletteRam[1], 0x4AF2);
    EXPECT_EQ(compat.m->objPaletteRam[5], 0x39D8);
}

TEST(Palette, InvertingCompatibilitySet) {
    VideoRig rig(32, SystemColor, false);
    rig.solidTile(0, 0);
    applyCompatPalette(*rig.m, 11);
    // The line is drawn after the palette is applied, because pixels take their colours at drawing
    // time.
    rig.line(0);
    EXPECT_EQ(rig.pixel(0, 0), rig.out(0x0002));  // colour 0 near black
    EXPECT_EQ(rig.m->bgPaletteRam[3], 0x7FFF);
    EXPECT_EQ(rig.m->objPaletteRam[4], 0x0002);
}

TEST(Palette, RealColoursMenuAndCompatKeys) {
    VideoRig color(32, SystemColor, true);
    color.m->romLoaded = 1;
    toggleRealColors(color.app);  // on: rebuilt for the Color game
    EXPECT_EQ(channels32(color, 0x7FFF), (Channels{30, 30, 30}));
    toggleRealColors(color.app);  // off: plain at once
    EXPECT_EQ(channels32(color, 0x7FFF), (Channels{31, 31, 31}));
    // Noted first, as the test is that the value stays the same, not which value it is.
    const uint16_t before = color.m->bgPaletteRam[1];
    selectCompatPalette(color.app, 11);  // a Color game keeps its colours
    EXPECT_EQ(color.m->bgPaletteRam[1], before);

    VideoRig compat(32, SystemColor, false);
    selectCompatPalette(compat.app, 11);
    EXPECT_EQ(compat.m->bgPaletteRam[0], 0x0002);
}
