/*
 * Presents frames on a headless display and checks what arrives there: pixel format, mixing of
 * successive frames, the rumble shake, messages, lost surfaces, filter and border scaling, and the
 * path that hands a frame over without filling the surface. A typical test sets up a VideoRig,
 * changes settings, calls selectPresentCallbacks or recreateSurfaces to put them into effect,
 * fills the render target and calls presentFrame. The render target is entry 0 of the machine's
 * frame buffer ring; mixing reorders that ring, so results depend on earlier presentations. The
 * last test runs the machine through runFrame instead of filling frames by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bus.h"
#include "records/io_register.h"
#include "system/run_frame.h"
#include "video/filters.h"
#include "video_fixture.h"

using velnor::testing::VideoRig;
using namespace velnor;

TEST(FrameOutput, PixelFormatFromDisplay) {
    struct Case {
        int bits, depth, r, g, b;
        uint16_t mixMask;
    };
    // mixMask marks the lowest bit of each channel. At 16 bits that is 0x0821, bits 11, 5 and 0:
    // green is six bits wide there, and its five colour bits start one higher, at shift 6.
    const Case cases[] = {{15, 16, 10, 5, 0, 0x0421}, {16, 16, 11, 6, 0, 0x0821},
                          {32, 32, 19, 11, 3, 0x0421}};
    for (const Case& c : cases) {
        VideoRig rig(c.bits);
        const ScreenState& s = rig.app.screen;
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(s.pixelDepth, c.depth);
        EXPECT_EQ(s.redShift, c.r);
        EXPECT_EQ(s.greenShift, c.g);
        EXPECT_EQ(s.blueShift, c.b);
        EXPECT_EQ(s.mixMask, c.mixMask);
        // The five bits are only shifted, not widened, so white on 32 bits is 0xF8F8F8 rather than
        // 0xFFFFFF.
        EXPECT_EQ(rig.out(0x7FFF), (31u << c.r) | (31u << c.g) | (31u << c.b));
    }
}

TEST(FrameOutput, MixingAtBothDepths) {
    // Ring f0 white, f1..f3 black.
    struct Case {
        int bits;
        int kind;
        int mixFrames;
        uint32_t want;
    };
    // On 32 bits, white and black average to 0xF8 / 2 = 0x7C per channel, and the longer mix gives
    // 3 * 0x7C / 4 = 0x5D. On 16 bits, white 0xFFDF loses its mixMask bits and halves to 0x7BEF.
    // Averaging that with black gives 0x39E7, and averaging once more with 0x7BEF gives 0x52CA. A
    // Color machine shows the two-frame result even with mixFrames at 2.
    const Case cases[] = {
        {16, SystemGb, 1, 0x7BEF},       {16, SystemGb, 2, 0x52CA},
        {16, SystemColor, 2, 0x7BEF},    {32, SystemGb, 1, 0x7C7C7C},
        {32, SystemGb, 2, 0x5D5D5D},     {32, SystemColor, 2, 0x7C7C7C},
    };
    for (const Case& c : cases) {
        VideoRig rig(c.bits, c.kind, c.kind == SystemColor);
        rig.app.settings.mixFrames = c.mixFrames;
        selectPresentCallbacks(rig.app);
        // The pointers are noted beforehand because presenting reorders the ring, and that
        // reordering is checked below.
        uint8_t* before[4];
        for (int i = 0; i < 4; ++i) before[i] = rig.m->frameBufferRing[i];
        // All four buffers are blackened first; in the other order this would wipe out the white
        // render target.
        fillAllFrameBuffers(*rig.m, rig.out(0x0000));
        fillRenderTarget(*rig.m, rig.out(0x7FFF));
        presentFrame(rig.app, *rig.m);
        SCOPED_TRACE(c.bits * 10 + c.mixFrames);
        EXPECT_EQ(shownPixel(*rig.display, 77, 99), c.want);
        // The four-frame mix rotates the whole ring, so the oldest buffer becomes the next render
        // target. The two-frame mix only swaps the first two entries.
        const bool more = c.mixFrames == 2 && c.kind == SystemGb;
        EXPECT_EQ(rig.m->frameBufferRing[0], more ? before[3] : before[1]);
        EXPECT_EQ(rig.m->frameBufferRing[1], before[0]);
    }
}

// Every pixel of a mix is the word arithmetic on that pixel of the frames
// (colours of the table, each channel's low bits clear), whatever the
// neighbours: a mixed picture of varied colours against the sums worked out
// here one pixel at a time.
TEST(FrameOutput, MixedPixelsAreEachTheirOwnFramesSum) {
    for (int mixFrames : {1, 2}) {
        SCOPED_TRACE(mixFrames);
        VideoRig rig;
        rig.app.settings.mixFrames = mixFrames;
        selectPresentCallbacks(rig.app);
        uint32_t seed = 12345;
        // The frames are kept here as well, since the ring's order changes once the frame is
        // presented.
        std::vector<std::vector<uint32_t>> frames(4, std::vector<uint32_t>(160 * 144));
        for (int f = 0; f < 4; ++f) {
            auto* words = reinterpret_cast<uint32_t*>(rig.m->frameBufferRing[f]);
            for (int i = 0; i < 160 * 144; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Shifting by 17 takes the generator's top 15 bits; the low bits of such a
                // generator repeat after short periods.
                words[i] = frames[f][i] = rig.out(static_cast<uint16_t>(seed >> 17) & 0x7FFF);
            }
        }
        presentFrame(rig.app, *rig.m);
        for (int i = 0; i < 160 * 144; ++i) {
            // Whole words can be added because the low three bits of each channel are clear. 0xF8
            // + 0xF8 = 0x1F0 spills into bit 8, which is free in the next channel, and the shift
            // brings it back. The averages still have two clear low bits, enough room for 3 * a +
            // b.
            const uint32_t a = (frames[0][i] + frames[1][i]) >> 1;
            const uint32_t b = (frames[2][i] + frames[3][i]) >> 1;
            const uint32_t want = mixFrames == 2 ? (3 * a + b) >> 2 : a;
            ASSERT_EQ(shownPixel(*rig.display, i % 160, i / 160), want) << i;
        }
    }
}

TEST(FrameOutput, MixMoreSettlesAlternatingPixel) {
    for (int bits : {16, 32}) {
        VideoRig rig(bits);
        rig.app.settings.mixFrames = 2;
        selectPresentCallbacks(rig.app);
        uint32_t shown[8];
        for (int f = 0; f < 8; ++f) {
            fillRenderTarget(*rig.m, rig.out(f % 2 ? 0x0000 : 0x7FFF));
            presentFrame(rig.app, *rig.m);
            shown[f] = shownPixel(*rig.display, 0, 0);
        }
        // From the fourth presentation on, each pair in the ring holds one light and one dark
        // frame. On 32 bits both pairs average to 0x7C, and (3 * 0x7C + 0x7C) / 4 is 0x7C again,
        // whichever frame came last.
        for (int f = 4; f < 8; ++f) EXPECT_EQ(shown[f], shown[3]) << bits;
    }
}

TEST(FrameOutput, PlainPresentationKeepsRenderTarget) {
    VideoRig rig(16);
    uint8_t* target = rig.m->frameBufferRing[0];
    fillRenderTarget(*rig.m, rig.out(0x001F));
    presentFrame(rig.app, *rig.m);
    // With no mixing, no earlier frame is needed and the same buffer stays the render target.
    EXPECT_EQ(rig.m->frameBufferRing[0], target);
    EXPECT_EQ(shownPixel(*rig.display, 159, 143), rig.out(0x001F));
    EXPECT_EQ(rig.display->lastDest.right, 160);
}

TEST(FrameOutput, RumbleShiftsSecondAndFourthPresentation) {
    VideoRig rig;
    rig.app.screen.screenRect = {10, 20, 330, 308};
    // A count of 4 covers four presentations, of which the second and fourth move five to the
    // left. The last two of the six show that the shaking has ended.
    rig.m->rumbleFrames = 4;
    int lefts[6];
    for (int& left : lefts) {
        presentFrame(rig.app, *rig.m);
        left = rig.display->lastDest.left;
    }
    EXPECT_EQ(lefts[0], 10);
    EXPECT_EQ(lefts[1], 5);
    EXPECT_EQ(lefts[2], 10);
    EXPECT_EQ(lefts[3], 5);
    EXPECT_EQ(lefts[4], 10);
    EXPECT_EQ(lefts[5], 10);
    EXPECT_EQ(rig.app.screen.screenRect.left, 10);  // the move is undone
}

TEST(FrameOutput, MessageStaysForItsFramesOnItsMachine) {
    VideoRig rig;
    Machine* second = createMachine(rig.app);
    ASSERT_NE(second, nullptr);
    rig.app.secondMachine = second;
    rig.app.secondMachineActive = 1;
    rig.app.screen.screenRect = {0, 0, 160, 144};
    showScreenMessage(rig.app, "BG off", 3, rig.m);
    // Game colours reach 0xF8 per channel at most on 32 bits, so a pixel of full 0xFFFFFF can only
    // come from the text.
    const uint32_t white = 0xFFFFFF;
    auto hasWhite = [&] {
        const HeadlessSurface& s = rig.display->shown;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (shownPixel(*rig.display, x, y) == white) return true;
        return false;
    };
    int withText = 0;
    // Five rounds for a message of three frames: the count must neither fall short nor run on, and
    // the second machine's presentations must not use it up.
    for (int f = 0; f < 5; ++f) {
        presentFrame(rig.app, *second);  // the second machine's picture never carries it
        EXPECT_FALSE(hasWhite());
        EXPECT_EQ(rig.display->lastDest.left, 160);
        presentFrame(rig.app, *rig.m);
        EXPECT_EQ(rig.display->lastDest.left, 0);
        withText += hasWhite();
    }
    EXPECT_EQ(withText, 3);
    EXPECT_EQ(rig.app.screen.messageFrames, 0);
    // Unlinked before it is destroyed, so that the app keeps no pointer to a dead machine.
    rig.app.secondMachine = nullptr;
    destroyMachine(second);
}

TEST(FrameOutput, LostSurfaceIsRestoredAndFrameSkipped) {
    VideoRig rig;
    rig.display->loseBlits = 1;
    presentFrame(rig.app, *rig.m);
    // The presentation that finds the surface lost restores it but does not repeat the blit; the
    // picture returns with the next frame.
    EXPECT_EQ(rig.display->blitCount, 0);
    EXPECT_EQ(rig.display->restoreCount, 1);
    presentFrame(rig.app, *rig.m);
    EXPECT_EQ(rig.display->blitCount, 1);
}

TEST(FrameOutput, FilterSurfacesAtEightTimes) {
    VideoRig rig;
    rig.app.settings.videoFilter = 5;
    // The scales must be set before recreateSurfaces, which sizes the surfaces by them: 160 x 144
    // becomes 1280 x 1152 for the game, and 256 x 224 becomes 2048 x 1792 for the border.
    rig.app.screen.gameScale = rig.app.screen.borderScale = 8;
    ASSERT_TRUE(recreateSurfaces(rig.app));
    ASSERT_EQ(rig.display->surfaces.size(), 2u);
    EXPECT_EQ(rig.display->surfaces[0]->width, 1280);
    EXPECT_EQ(rig.display->surfaces[0]->height, 1152);
    EXPECT_EQ(rig.display->surfaces[1]->width, 2048);
    EXPECT_EQ(rig.display->surfaces[1]->height, 1792);
    fillRenderTarget(*rig.m, rig.out(0x03E0));
    presentFrame(rig.app, *rig.m);
    EXPECT_EQ(shownPixel(*rig.display, 1279, 1151), rig.out(0x03E0));
}

namespace {

// A layer that can show a repeated picture in one step, or refuses to.
struct DirectCalls {
    int count = 0, scale = 0;
    const void* pixels = nullptr;
    DisplayRect dest;
    bool accept = true;
} direct;

// Installed as a bare function pointer, it has no state of its own and leaves what it saw in
// `direct`. Returning false is the refusal after which the caller has to go through the surface.
bool recordDirect(void*, const void* pixels, int width, int height, int scale, const DisplayRect& dest) {
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 144);
    direct.count += 1;
    direct.scale = scale;
    direct.pixels = pixels;
    direct.dest = dest;
    return direct.accept;
}

}  // namespace

// Copy and nearest pictures go to a layer that can stretch the frame itself
// without the surface being filled; Scale2x, a frame carrying the status
// text, or a layer that refuses fill the surface and blit it.
TEST(FrameOutput, RepeatedPixelsSkipTheSurfaceWhereTheLayerStretchesThemItself) {
    struct Case {
        int filter;
        bool message, accept, direct, blit;
    };
    // The direct column says whether the layer is asked, not whether it agrees. In the last case
    // it is asked and refuses, so both a direct call and a blit are expected; with a message it is
    // not asked at all.
    const Case cases[] = {{5, false, true, true, false},  {1, false, true, true, false},
                          {0, false, true, true, false},  {2, false, true, false, true},
                          {5, true, true, false, true},   {5, false, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter * 100 + c.message * 10 + c.accept);
        VideoRig rig;
        rig.app.screen.display.blitPicture = recordDirect;
        // The reset also puts accept back to true, so the case's own value has to be stored after
        // it.
        direct = DirectCalls{};
        direct.accept = c.accept;
        rig.app.settings.videoFilter = c.filter;
        rig.app.screen.gameScale = filterScale(c.filter);
        ASSERT_TRUE(recreateSurfaces(rig.app));
        rig.app.screen.screenRect = {10, 20, 330, 308};
        rig.m->rumbleFrames = 2;
        if (c.message) showScreenMessage(rig.app, "BG off", 1, rig.m);
        fillRenderTarget(*rig.m, rig.out(0x03E0));
        presentFrame(rig.app, *rig.m);
        EXPECT_EQ(direct.count, c.direct ? 1 : 0);
        EXPECT_EQ(rig.display->blitCount, c.blit ? 1 : 0);
        if (c.direct) {
            // The layer gets the frame buffer itself, not a copy. The comparison holds after
            // presenting because an unmixed frame leaves the ring as it was.
            EXPECT_EQ(direct.pixels, rig.m->frameBufferRing[0]);
            EXPECT_EQ(direct.scale, rig.app.screen.gameScale);
            EXPECT_EQ(direct.dest.left, 10);  // the second presentation is the shaken one
        }
        if (c.blit) {
            const int last = 160 * rig.app.screen.gameScale - 1;
            EXPECT_EQ(shownPixel(*rig.display, last, 0), rig.out(0x03E0));
        }
        presentFrame(rig.app, *rig.m);  // shaken; the text was there for one frame
        // By now the one-frame message is gone, so the case that had to blit for it goes direct.
        // The refusing layer and Scale2x still end in a blit, and the shifted rectangle is then
        // found in lastDest.
        const bool secondDirect = (c.direct || c.message) && c.accept;
        EXPECT_EQ((secondDirect ? direct.dest : rig.display->lastDest).left, 5);
    }
}

// The headless layer shows a repeated picture without the surface only
// where it keeps no copy of that surface: what it records, and the window
// picture it keeps for the RetroArch core, are those of the surface path.
TEST(FrameOutput, HeadlessPictureWithoutTheSurfaceIsTheSurfacePathsPicture) {
    struct Case {
        int bits, filter;
        bool keepWindow;
        DisplayRect client;
    };
    // Client areas such as 150 x 130, or 500 x 400 for a 1280 x 1152 picture, do not match the
    // picture's size, so the kept window is also compared where it cannot be a plain copy.
    const Case cases[] = {{32, 0, true, {0, 0, 160, 144}}, {16, 0, true, {0, 0, 150, 130}},
                          {32, 1, true, {0, 0, 320, 288}}, {32, 5, true, {0, 0, 500, 400}}, {32, 5, false, {0, 0, 640, 576}},
                          {16, 0, false, {0, 0, 160, 144}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits * 100 + c.filter * 10 + c.keepWindow);
        std::vector<uint8_t> windows[2];
        std::vector<DisplayRect> dests[2];
        int blits[2] = {};
        for (int path = 0; path < 2; ++path) {
            VideoRig rig(c.bits);
            // Path 0 keeps the layer's own blitPicture; path 1 removes it, which forces each frame
            // through the surface and gives the reference.
            if (path == 1) rig.app.screen.display.blitPicture = nullptr;
            rig.display->keepShown = false;
            rig.display->keepWindow = c.keepWindow;
            rig.display->client = c.client;
            rig.app.settings.videoFilter = c.filter;
            rig.app.screen.gameScale = filterScale(c.filter);
            ASSERT_TRUE(recreateSurfaces(rig.app));
            rig.app.screen.screenRect = {0, 0, 160 * rig.app.screen.gameScale, 144 * rig.app.screen.gameScale};
            rig.m->rumbleFrames = 2;
            const int bytes = c.bits / 8;
            for (int frame = 0; frame < 4; ++frame) {
                // The message sends the third frame through the surface on both paths, so the
                // direct path is also left and taken up again within one run.
                if (frame == 2) showScreenMessage(rig.app, "BG off", 1, rig.m);
                uint8_t* target = rig.m->frameBufferRing[0];
                // The byte pattern changes with position and frame, so a shifted row or a stale
                // frame would alter the window picture.
                for (int i = 0; i < 160 * 144 * bytes; ++i) target[i] = static_cast<uint8_t>(i * 7 + frame);
                presentFrame(rig.app, *rig.m);
            }
            windows[path] = rig.display->window.pixels;
            dests[path] = rig.display->recentDests;
            blits[path] = rig.display->blitCount;
        }
        // A picture shown without the surface counts as a blit too, so both paths record four.
        EXPECT_EQ(blits[0], 4);
        EXPECT_EQ(blits[0], blits[1]);
        ASSERT_EQ(dests[0].size(), dests[1].size());
        // Left and right edge are packed into one number, as 10 and 330 would give 100330, so a
        // single comparison checks both.
        for (size_t i = 0; i < dests[0].size(); ++i)
            EXPECT_EQ(dests[0][i].left * 10000 + dests[0][i].right, dests[1][i].left * 10000 + dests[1][i].right);
        EXPECT_TRUE(windows[0] == windows[1]);
        // Two empty windows would compare equal, so a kept window must also be shown to hold
        // something.
        if (c.keepWindow) {
            EXPECT_FALSE(windows[0].empty());
        }
    }
}

TEST(FrameOutput, BorderThroughColourTable) {
    VideoRig rig(16);
    rig.display->client = {0, 0, 512, 448};
    // The border is 256 pixels wide, so entry 255 is the last pixel of its top row, read back
    // below at (255, 0).
    rig.app.sgb.sgbBorderImage[255] = 0x001F;
    presentBorder(rig.app);
    EXPECT_EQ(rig.display->lastDest.right, 512);
    EXPECT_EQ(shownPixel(*rig.display, 255, 0), rig.out(0x001F));
    EXPECT_EQ(shownPixel(*rig.display, 0, 0), rig.out(0));
}

TEST(FrameOutput, LayerKeysAndFilterMenus) {
    VideoRig rig;
    toggleLayer(rig.app, 1);
    // The argument is a bit number: layer 1 stands for bit value 2, and 5 is binary 101 with that
    // bit cleared.
    EXPECT_EQ(rig.app.screen.layerEnable, 5);
    EXPECT_EQ(rig.app.screen.messageText, "WIN off");
    EXPECT_EQ(rig.app.screen.messageFrames, 40);
    toggleLayer(rig.app, 1);
    EXPECT_EQ(rig.app.screen.messageText, "WIN on");

    rig.app.settings.videoFilter = 7;  // unknown value from the file
    rig.app.settings.borderFilter = 4;
    ASSERT_TRUE(applyFilterSettings(rig.app));
    // The unknown value is replaced in the settings themselves, so 0 counts as the current filter
    // and choosing it again below returns false.
    EXPECT_EQ(rig.app.settings.videoFilter, 0);
    EXPECT_EQ(rig.app.screen.borderScale, 3);
    EXPECT_FALSE(setGameFilter(rig.app, 0));  // already in effect
    ASSERT_TRUE(setGameFilter(rig.app, 2));
    EXPECT_EQ(rig.app.screen.gameScale, 2);
    // A successful change rebuilds the surface at once: 160 * 2 = 320 wide, with no separate
    // recreateSurfaces call.
    EXPECT_EQ(rig.display->surfaces[0]->width, 320);
    EXPECT_EQ(rig.display->fontHeight, 16);
}

// runFrame hands each finished frame out once: to the window by default, or
// copied row by row into a buffer the caller owns (nothing shown). The LCD
// switched off mid-frame finishes a frame at once and another when the
// frame time runs out: both are handed out by the one run.
TEST(FrameOutput, RunFrameHandsEachFinishedFrameToTheWindowOrTheCallersBuffer) {
    VideoRig shown, copied;
    FrameRun toWindow;
    // Rows are eight pixels, or 32 bytes, longer than the picture, so a copy that ignored the
    // pitch would misplace each row after the first.
    constexpr int kPitch = 168 * 4;
    std::vector<uint8_t> buffer(kPitch * 144, 0xAB);
    FrameRun toBuffer;
    toBuffer.frameOut = buffer.data();
    toBuffer.frameOutPitch = kPitch;
    // Halted with interrupts off: the LCD sequence alone runs.
    for (Machine* m : {shown.m, copied.m}) {
        m->haltState = HaltHalted;
        m->ime = 0;
    }
    const int copiedBlits = copied.display->blitCount;
    for (int f = 1; f <= 3; ++f) {
        const int blits = shown.display->blitCount;
        runFrame(shown.app, &toWindow);
        EXPECT_EQ(shown.display->blitCount, blits + 1);
        // framesOut adds up over the runs that share a FrameRun, hence f and not 1.
        EXPECT_EQ(toWindow.framesOut, f);
        runFrame(copied.app, &toBuffer);
        EXPECT_EQ(toBuffer.framesOut, f);
    }
    EXPECT_EQ(copied.display->blitCount, copiedBlits);
    for (int y = 0; y < 144; ++y) {
        const uint8_t* row = buffer.data() + y * kPitch;
        EXPECT_EQ(std::memcmp(row, copied.m->frameBufferRing[0] + y * 160 * 4, 160 * 4), 0) << y;
        EXPECT_EQ(row[160 * 4], 0xAB) << y;  // the pitch's padding stays the caller's
    }

    // 0x13 is the usual 0x93 without bit 7, the LCD enable bit.
    ioWrite(*shown.m, LCDC, 0x13);
    ASSERT_EQ(shown.m->lcdEnabled, 0);
    const int64_t before = toWindow.framesOut;
    runFrame(shown.app, &toWindow);
    EXPECT_EQ(toWindow.framesOut, before + 2);
}
