#include "system/run_frame.h"

#include "core_fixture.h"

namespace velnor::testing {
namespace {

// A NOP ROM with the LCD on: a frame is 70224 clocks of LCD time, so a
// frame of 4-clock steps is about 17556 steps.
TEST(RunFrame, EndsOnTheFirstMachinesFrameAndClearsItsCounter) {
    CoreMachine c;
    FrameRun run;
    EXPECT_EQ(runFrame(c.app, &run), FrameEnd::Complete);
    EXPECT_EQ(c.m().frameCounter, 0);
    EXPECT_GT(run.steps, 15000);
    EXPECT_LT(run.steps, 20000);
    EXPECT_EQ(c.app.currentMachine, c.machine);
}

// A frame already ended is only cleared, never stepped into.
TEST(RunFrame, AnEndedFrameIsNotSteppedInto) {
    CoreMachine c;
    c.m().frameCounter = 1;
    const uint16_t pc = c.m().regPC;
    FrameRun run;
    EXPECT_EQ(runFrame(c.app, &run), FrameEnd::Complete);
    EXPECT_EQ(run.steps, 0);
    EXPECT_EQ(c.m().regPC, pc);
    EXPECT_EQ(c.m().frameCounter, 0);
}

// A stop or a step limit leaves the frame open; the next run finishes it on
// the same clock as one uninterrupted run.
TEST(RunFrame, StopAndStepLimitResumeTheSameFrame) {
    CoreMachine whole, parts;
    FrameRun all;
    runFrame(whole.app, &all);

    FrameRun capped;
    capped.maxSteps = 100;
    EXPECT_EQ(runFrame(parts.app, &capped), FrameEnd::StepCap);
    EXPECT_EQ(capped.steps, 100);
    FrameRun stopped;
    stopped.stopAfterStep = [](App& app, void*) { return app.firstMachine->regPC == 0x0200; };
    EXPECT_EQ(runFrame(parts.app, &stopped), FrameEnd::Stopped);
    EXPECT_EQ(parts.m().regPC, 0x0200);
    FrameRun rest;
    EXPECT_EQ(runFrame(parts.app, &rest), FrameEnd::Complete);
    EXPECT_EQ(capped.steps + stopped.steps + rest.steps, all.steps);
    EXPECT_EQ(parts.m().regPC, whole.m().regPC);
    EXPECT_EQ(parts.m().lcdClock, whole.m().lcdClock);
}

// In lock-step each machine takes one step in turn, with currentMachine
// naming the one stepping; the first machine's frame ends the pair.
TEST(RunFrame, LockStepAlternatesTheTwoMachines) {
    CoreMachine c;
    Machine* second = createMachine(c.app);
    ASSERT_NE(second, nullptr);
    installRom(*second, makeRomImage(HeaderFields{}));
    c.app.secondMachine = second;
    c.app.secondMachineActive = 1;
    struct Seen {
        int firstSteps = 0, secondCurrent = 0;
    } seen;
    FrameRun run;
    run.context = &seen;
    run.stopAfterStep = [](App& app, void* context) {
        auto& s = *static_cast<Seen*>(context);
        s.firstSteps += 1;
        s.secondCurrent += app.currentMachine == app.secondMachine;
        return false;
    };
    EXPECT_EQ(runFrame(c.app, &run), FrameEnd::Complete);
    EXPECT_EQ(seen.secondCurrent, seen.firstSteps);
    // Both ran the same NOP ROM from the same reset: the same instruction count.
    EXPECT_EQ(second->regPC, c.m().regPC);
    c.app.secondMachine = nullptr;
    c.app.secondMachineActive = 0;
    destroyMachine(second);
}

}  // namespace
}  // namespace velnor::testing
