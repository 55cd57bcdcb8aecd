// Two application records side by side share nothing: each runs its own
// game frame by frame in turn, and both end exactly as they end alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "rom_harness.h"
#include "tools/headless/session.h"

using namespace velnor;

namespace {

struct Outcome {
    std::string registers, memory, serial;
    std::vector<uint8_t> picture;
    int32_t soundWritePos = 0, frameClock = 0;
};

struct Game {
    std::unique_ptr<headless::Session> session = std::make_unique<headless::Session>();
    explicit Game(const std::string& path, int systemKind) {
        EXPECT_TRUE(headless::openRom(*session, path, systemKind)) << path;
        // Presses Start now and then, so the games leave their titles.
        headless::parseInputScript("60:start,70:-,200:start,210:-,300:a,320:-", session->input);
    }
    void run(int frames) { headless::runFrames(*session, session->framesRun + frames, false); }
    Outcome outcome() const {
        const Machine& m = *session->machine;
        Outcome o;
        o.registers = headless::registerLine(m);
        o.memory = headless::memoryHashLine(m);
        o.serial = session->serialText;
        o.picture.assign(m.frameBufferRing[0], m.frameBufferRing[0] + 160 * 144 * 4);
        o.soundWritePos = session->app.sound.soundWritePos;
        o.frameClock = session->app.step.frameClock;
        return o;
    }
};

void expectSame(const Outcome& alone, const Outcome& together) {
    EXPECT_EQ(alone.registers, together.registers);
    EXPECT_EQ(alone.memory, together.memory);
    EXPECT_EQ(alone.serial, together.serial);
    EXPECT_TRUE(alone.picture == together.picture);
    EXPECT_EQ(alone.soundWritePos, together.soundWritePos);
    EXPECT_EQ(alone.frameClock, together.frameClock);
}

TEST(SideBySide, TwoAppRecordsRunTheirGamesWithoutTouchingEachOther) {
    const std::string dir = roms::testRomDirectory();
    if (dir.empty()) GTEST_SKIP() << "no test ROMs folder";
    // A monochrome game with battery RAM and a Color game in double speed;
    // the Blargg ROM prints on the serial port.
    const std::string color = dir + "/../games/ucity.gbc";
    const std::string mono = dir + "/blargg/cpu_instrs/individual/01-special.gb";
    if (!std::filesystem::exists(color)) GTEST_SKIP() << "no " << color;
    constexpr int kFrames = 400;

    Game aloneColor(color, SystemAuto), aloneMono(mono, SystemGb);
    aloneColor.run(kFrames);
    aloneMono.run(kFrames);

    Game a(color, SystemAuto), b(mono, SystemGb);
    for (int f = 0; f < kFrames; ++f) {
        a.run(1);
        b.run(1);
    }
    SCOPED_TRACE("Color game");
    expectSame(aloneColor.outcome(), a.outcome());
    SCOPED_TRACE("monochrome ROM");
    expectSame(aloneMono.outcome(), b.outcome());
    EXPECT_NE(b.outcome().serial, "");  // the ROM did print
}

}  // namespace
