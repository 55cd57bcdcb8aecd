// The second machine: created and linked on demand, idle without a ROM,
// and kept apart from the first machine's Super GB state.
#include "records/io_register.h"
#include "system/run_frame.h"
#include "system/second_machine.h"
#include "core_fixture.h"
#include "platform/headless/display.h"
#include "video/frame_output.h"

namespace velnor::testing {
namespace {

struct TwoMachines : CoreMachine {
    std::vector<std::pair<int, int>> sizes;  // screen sizes asked for
    std::vector<uint8_t> sent;               // serial output
    std::unique_ptr<HeadlessDisplay> display = createHeadlessDisplay(32);
    explicit TwoMachines(uint8_t sgb = 0) {
        startVideo(app, headlessDisplay(*display));
        app.host.shell = this;
        app.host.screenSizeChanged = [](MachineShared& a, int w, int h) {
            static_cast<TwoMachines*>(a.host.shell)->sizes.emplace_back(w, h);
        };
        app.host.serialOut = [](void* context, const Machine&, uint8_t byte) {
            static_cast<TwoMachines*>(context)->sent.push_back(byte);
        };
        app.host.serialOutContext = this;
        HeaderFields fields;
        fields.sgb = sgb;
        fields.oldLicensee = 0x33;
        installRom(*machine, makeRomImage(fields));
    }
    ~TwoMachines() {
        shutdownVideo(app);
        destroyMachine(app.secondMachine);
    }
};

TEST(SecondMachine, CreatedOnceLinkedBothWaysAndReactivated) {
    TwoMachines t;
    ASSERT_TRUE(startSecondMachine(t.app));
    Machine* second = t.app.secondMachine;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, t.machine);
    EXPECT_EQ(t.app.secondMachineActive, 1);
    EXPECT_EQ(t.m().linkPeerMemory, second->memory);
    EXPECT_EQ(second->linkPeerMemory, t.m().memory);
    EXPECT_EQ(second->systemKind, SystemAuto);
    EXPECT_EQ(second->romLoaded, 0);

    t.app.secondMachineActive = 0;  // GB2 Close ROM
    ASSERT_TRUE(startSecondMachine(t.app));
    EXPECT_EQ(t.app.secondMachine, second);
    EXPECT_EQ(t.app.secondMachineActive, 1);
    EXPECT_TRUE(t.sizes.empty());  // no Super GB, so no reset of the first machine
}

TEST(SecondMachine, SuperGbFirstMachineIsResetOutOfSuperGbMode) {
    TwoMachines t(0x03);
    ASSERT_EQ(t.app.sgb.superGbActive, 1);
    t.sizes.clear();
    t.m().regPC = 0x1234;
    ASSERT_TRUE(startSecondMachine(t.app));
    EXPECT_EQ(t.app.sgb.superGbActive, 0);
    EXPECT_EQ(t.m().regPC, 0x0100);  // reset
    EXPECT_EQ(t.sizes, (std::vector<std::pair<int, int>>{{160, 144}}));
    EXPECT_EQ(t.app.secondMachineActive, 1);

    // Linked, every later reset keeps it out; alone again, it comes back.
    resetMachine(t.m(), 1);
    EXPECT_EQ(t.app.sgb.superGbActive, 0);
    t.app.secondMachineActive = 0;
    resetMachine(t.m(), 1);
    EXPECT_EQ(t.app.sgb.superGbActive, 1);
}

// An active second machine without a ROM is not stepped: the first runs as
// if alone, its transfers find no partner on the cable.
TEST(SecondMachine, WithoutARomItIdlesOffTheCable) {
    TwoMachines t;
    ASSERT_TRUE(startSecondMachine(t.app));
    Machine& second = *t.app.secondMachine;
    second.memory[SC] = 0x80;  // as if left waiting for a clock
    t.write(SB, 0x42);
    t.write(SC, 0x81);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(runFrame(t.app), FrameEnd::Complete);
    EXPECT_EQ(second.regPC, 0x0100);
    EXPECT_EQ(second.frameCounter, 0);
    EXPECT_EQ(t.app.currentMachine, t.machine);
    EXPECT_EQ(t.reg(SB), 0xFF);
    EXPECT_EQ(t.app.link.linkByteWaiting, 0);
    EXPECT_EQ(t.sent, std::vector<uint8_t>{0x42});

    // With a ROM it runs in lock-step and takes the byte.
    installRom(second, makeRomImage(HeaderFields{}));
    second.memory[SC] = 0x80;
    t.write(SC, 0x81);
    runFrame(t.app);
    EXPECT_NE(second.regPC, 0x0100);
    EXPECT_EQ(second.memory[SB], 0xFF);  // the first machine's SB, received
    EXPECT_EQ(second.memory[SC] & 0x80, 0);
}

TEST(SecondMachine, ItsResetLeavesTheFirstMachinesSuperGbState) {
    TwoMachines t(0x03);
    ASSERT_TRUE(startSecondMachine(t.app));
    t.app.secondMachineActive = 0;  // created by a GB2 system type, not linked
    resetMachine(t.m(), 1);
    ASSERT_EQ(t.app.sgb.superGbActive, 1);
    Machine& second = *t.app.secondMachine;
    second.systemKind = SystemGb;
    resetMachine(second, 1);  // sets its palette, blank at the next reset
    t.app.sgb.sgbMaskMode = SgbMaskFreeze;
    t.app.sgb.sgbMultiplayer = 1;
    t.app.sgb.sgbPlayerId = 12;
    resetMachine(second, 1);
    EXPECT_EQ(t.app.sgb.superGbActive, 1);
    EXPECT_EQ(t.app.sgb.sgbMaskMode, SgbMaskFreeze);
    EXPECT_EQ(t.app.sgb.sgbMultiplayer, 1);
    EXPECT_EQ(t.app.sgb.sgbPlayerId, 12);
    // Its blank picture is its own monochrome colour, not the border black.
    const uint32_t blank = *reinterpret_cast<const uint32_t*>(second.frameBuffers[0]);
    EXPECT_NE(blank, 0u);
}

}  // namespace
}  // namespace velnor::testing
