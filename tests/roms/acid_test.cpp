// dmg-acid2 and cgb-acid2: run to the LD B,B breakpoint and compare the
// picture with the reference, shade for shade (monochrome) or at 5-bit
// channel precision (Color). On a mismatch the picture is written beside
// the test as acid-<name>-actual.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <png++/png.hpp>
#include <sstream>

#include "tools/headless/session.h"
#include "video/frame_output.h"
#include "video/screenshot.h"

using namespace velnor;

namespace {

std::filesystem::path testRoms() {
    const char* env = std::getenv("VELNOR_TESTROMS");
    if (env && *env) return env;
#ifdef VELNOR_DEFAULT_TESTROMS
    return VELNOR_DEFAULT_TESTROMS;
#else
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "shared" / "testroms";
#endif
}

struct Acid {
    const char* rom;
    const char* reference;
    int systemKind;
    bool color;
};

// Channel value of pixel (x, y) of the 32-bit render target: 5 bits.
int channel(const Machine& m, int x, int y, int c) {
    const uint32_t v = reinterpret_cast<const uint32_t*>(m.frameBufferRing[0])[y * 160 + x];
    const int shift = c == 0 ? 16 : c == 1 ? 8 : 0;
    return static_cast<int>((v >> shift) & 0xFF) >> 3;
}

// Monochrome shade 0 (lightest) to 3 of a grey level.
int shadeOfGrey(int grey) { return 3 - (grey + 0x2A) / 0x55; }

void runAcid(const Acid& a) {
    const auto dir = testRoms() / "acid2";
    if (!std::filesystem::exists(dir / a.rom))
        GTEST_SKIP() << "test ROMs not found at " << dir << " (set VELNOR_TESTROMS)";
    headless::Session s;
    s.app.settings.realColors = false;
    s.app.settings.mixFrames = 0;
    selectPresentCallbacks(s.app);
    ASSERT_TRUE(headless::openRom(s, (dir / a.rom).string(), a.systemKind));
    ASSERT_EQ(s.app.screen.pixelDepth, 32);
    ASSERT_EQ(headless::runFrames(s, 600, true), headless::StopReason::LdBb)
        << "no LD B,B within 600 frames";

    png::image<png::rgb_pixel> ref((dir / a.reference).string());
    ASSERT_EQ(ref.get_width(), 160u);
    ASSERT_EQ(ref.get_height(), 144u);
    // Our monochrome shades are the black-and-white palette's channel values.
    const int monoLevels[4] = {31, 20, 10, 0};
    int mismatches = 0;
    std::ostringstream first;
    for (int y = 0; y < 144; ++y) {
        for (int x = 0; x < 160; ++x) {
            const png::rgb_pixel p = ref.get_pixel(x, y);
            bool same;
            if (a.color) {
                same = channel(*s.machine, x, y, 0) == p.red >> 3 &&
                       channel(*s.machine, x, y, 1) == p.green >> 3 &&
                       channel(*s.machine, x, y, 2) == p.blue >> 3;
            } else {
                const int want = shadeOfGrey(p.red);
                same = channel(*s.machine, x, y, 0) == monoLevels[want] &&
                       channel(*s.machine, x, y, 1) == monoLevels[want] &&
                       channel(*s.machine, x, y, 2) == monoLevels[want];
            }
            if (!same && mismatches++ < 8) first << " (" << x << "," << y << ")";
        }
    }
    if (mismatches) {
        const std::string out = std::string("acid-") + a.rom + "-actual.png";
        writeScreenshotPng(*s.machine, out);
        ADD_FAILURE() << mismatches << " pixels differ, first at" << first.str()
                      << "; picture written to " << out;
    }
}

}  // namespace

TEST(Acid2, DmgOnGameBoy) { runAcid({"dmg-acid2.gb", "dmg-acid2-dmg.png", 1, false}); }
TEST(Acid2, CgbOnColor) { runAcid({"cgb-acid2.gbc", "cgb-acid2.png", 4, true}); }
