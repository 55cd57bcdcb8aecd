// The Super GB test ROM and a free Super GB game, run as velnor-headless
// runs them, judged by what the window shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/headless/display.h"
#include "tools/headless/session.h"
#include "video/frame_output.h"
#include "video/render_line.h"
#include "video/sgb.h"

using namespace velnor;
using velnor::headless::Session;

namespace {

struct WindowRun {
    Session s;
    explicit WindowRun(const std::string& rom, int kind, int border = 0, int mixFrames = 0) {
        s.display->keepWindow = true;
        s.app.settings.realColors = 0;
        s.app.settings.videoFilter = 0;
        s.app.settings.borderFilter = 0;
        s.app.settings.videoSize = 1;
        s.app.settings.gbcSgbBorder = border;
        s.app.settings.mixFrames = mixFrames;
        applyFilterSettings(s.app);
        selectPresentCallbacks(s.app);
        loaded = velnor::headless::openRom(s, rom, kind);
    }
    bool loaded = false;

    void frames(int n) { velnor::headless::runFrames(s, s.framesRun + n, false); }
    // Runs until the ROM shows `stage`, then four frames more.
    bool stage(int n) {
        SCOPED_TRACE(n);
        for (int i = 0; i < 600 && s.machine->memory[0xC000] != n; ++i) frames(1);
        frames(4);
        return s.machine->memory[0xC000] == n;
    }
    int width() const { return s.display->window.width; }
    int height() const { return s.display->window.height; }
    uint32_t at(int x, int y) const { return surfacePixel(s.display->window, 4, x, y); }
    uint32_t out(uint16_t colour) const { return outputPixel(s.app.screen, colour); }
    // The game picture's pixel (x, y) inside the border's hole.
    uint32_t game(int x, int y) const { return at(48 + x, 40 + y); }
};

struct Expect {
    int x, y;
    uint16_t colour;
};

void expectWindow(const WindowRun& r, std::initializer_list<Expect> pixels, bool inHole) {
    SCOPED_TRACE(::testing::Message() << "stage " << int(r.s.machine->memory[0xC000]));
    for (const Expect& e : pixels) {
        const uint32_t got = inHole ? r.game(e.x, e.y) : r.at(e.x, e.y);
        EXPECT_EQ(got, r.out(e.colour)) << "at " << e.x << "," << e.y;
    }
}

#ifdef VELNOR_SGB_TEST_ROM
// Frames plain and mixed: the freeze must hold the newest picture either way.
class SgbRom : public ::testing::TestWithParam<int> {};

TEST_P(SgbRom, PacketsBorderMasksAndPlayers) {
    WindowRun r(VELNOR_SGB_TEST_ROM, SystemAuto, 0, GetParam());
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(r.s.app.sgb.superGbActive, 1);
    ASSERT_EQ(r.width(), 256);
    ASSERT_EQ(r.height(), 224);

    // MASK_EN 3: PAL01's colour 0 over the picture, the empty border black.
    ASSERT_TRUE(r.stage(1));
    expectWindow(r, {{0, 0, 0x001F}, {159, 143, 0x001F}, {80, 70, 0x001F}}, true);
    expectWindow(r, {{0, 0, 0}, {255, 223, 0}}, false);

    // The border: palette 4 colour 1 everywhere, tile 2 of palette 5 top
    // left, the flipped tile 0x81 of palette 6 bottom right (its colour 0
    // is the screen's colour 0). The picture: colours 1, 2, 3, 0 in bands
    // of 40 pixels, palette 1 in the lower left quarter.
    ASSERT_TRUE(r.stage(2));
    const std::initializer_list<Expect> border = {
        {8, 8, 0x0010},   {47, 100, 0x0010}, {208, 100, 0x0010}, {100, 39, 0x0010},
        {100, 184, 0x0010}, {0, 0, 0x0200}, {7, 7, 0x0200},    {248, 216, 0x001F},
        {251, 223, 0x001F}, {252, 216, 0x4000}, {255, 223, 0x4000}};
    expectWindow(r, border, false);
    const std::initializer_list<Expect> picture = {
        {0, 0, 0x03E0},    {39, 71, 0x03E0},   {40, 0, 0x7C00},  {80, 0, 0x7FFF},
        {120, 0, 0x001F},  {159, 143, 0x001F}, {0, 72, 0x03FF},  {39, 143, 0x03FF},
        {40, 72, 0x7C1F},  {79, 143, 0x7C1F},  {80, 72, 0x7FFF}, {119, 143, 0x7FFF}};
    expectWindow(r, picture, true);

    ASSERT_TRUE(r.stage(3));  // MASK_EN 2: black
    expectWindow(r, {{0, 0, 0}, {100, 100, 0}, {159, 143, 0}}, true);
    expectWindow(r, {{8, 8, 0x0010}}, false);

    ASSERT_TRUE(r.stage(4));  // MASK_EN 1: the picture of stage 2 stays
    expectWindow(r, picture, true);

    ASSERT_TRUE(r.stage(5));  // MASK_EN 0: the new map, colour 3 of each cell's palette
    expectWindow(r, {{0, 0, 0x7FFF}, {159, 71, 0x7FFF}, {0, 72, 0x7FE0}, {79, 143, 0x7FE0},
                     {80, 143, 0x7FFF}}, true);
    expectWindow(r, border, false);

    ASSERT_TRUE(r.stage(6));  // MLT_REQ: ids 14, 15, 14
    const uint8_t* ids = r.s.machine->memory + 0xC010;
    EXPECT_EQ(ids[0], 0xFE);
    EXPECT_EQ(ids[1], 0xFF);
    EXPECT_EQ(ids[2], 0xFE);
}

INSTANTIATE_TEST_SUITE_P(MixFrames, SgbRom, ::testing::Values(0, 1));
#endif

#ifdef VELNOR_SGB_DOUBLE_READ_ROM
// PAL01 sent with two reads of P1 after every write
// (tests/roms/own/sgb_double_read.s): the picture shows its colours.
TEST(SgbOwnRom, PacketWithReadsAfterEveryWriteArrives) {
    WindowRun r(VELNOR_SGB_DOUBLE_READ_ROM, SystemAuto);
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(r.s.app.sgb.superGbActive, 1);
    ASSERT_TRUE(r.stage(1));
    expectWindow(r, {{0, 0, 0x03E0}, {39, 143, 0x03E0}, {40, 0, 0x7C00}, {79, 143, 0x7C00},
                     {80, 0, 0x7FFF}, {120, 0, 0x001F}, {159, 143, 0x001F}}, true);
}
#endif

// Tobu Tobu Girl Deluxe (MIT) supports both Color and the Super GB and
// sends its border and palettes with CHR_TRN, PCT_TRN and MASK_EN.
std::string tobuDeluxe() {
    const std::string path = std::string(VELNOR_SHARED_GAMES) + "/tobudx.gb";
    return std::filesystem::exists(path) ? path : std::string();
}

int borderColours(const WindowRun& r) {
    std::set<uint32_t> seen;
    for (int y = 0; y < 224; y += 2)
        for (int x = 0; x < 256; x += 2)
            if (x < 48 || x >= 208 || y < 40 || y >= 184) seen.insert(r.at(x, y));
    return static_cast<int>(seen.size());
}

TEST(SgbGame, TobuDeluxeInEveryKind) {
    const std::string rom = tobuDeluxe();
    if (rom.empty()) GTEST_SKIP() << "tobudx.gb not in the shared games";
    struct Case {
        const char* name;
        int kind, border;
        int superGb, cgb, received, width;
    };
    const Case cases[] = {
        {"Super GB", SystemSgb, 0, 1, 0, 1, 256},
        {"Color", SystemColor, 0, 0, 1, 0, 160},
        {"GB", SystemGb, 0, 0, 0, 0, 160},
        {"automatic", SystemAuto, 0, 0, 1, 0, 160},
        {"automatic, G&BC with SGB Border", SystemAuto, 1, 1, 1, 1, 256},
        // Restarted in colour once the border arrived; the border stays.
        {"automatic, GBC with Initial SGB Border", SystemAuto, 2, 0, 1, 1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRun r(rom, c.kind, c.border);
        ASSERT_TRUE(r.loaded);
        r.frames(600);
        EXPECT_TRUE(r.s.app.emulationRunning);
        EXPECT_EQ(r.s.app.sgb.superGbActive, c.superGb);
        EXPECT_EQ(r.s.machine->cgbMode, c.cgb);
        EXPECT_EQ(r.s.app.sgb.sgbBorderReceived, c.received);
        EXPECT_EQ(r.width(), c.width);
        if (c.received) {
            EXPECT_GT(borderColours(r), 8);
            EXPECT_EQ(r.s.app.screen.screenRect.left, 48);
        }
        if (c.superGb && !c.cgb) {
            // Its own palettes, not the reset's shades.
            const uint16_t* colours = r.s.app.sgb.sgbColors;
            EXPECT_FALSE(colours[1] == 0x56B5 && colours[2] == 0x318C);
        }
    }
}

}  // namespace
