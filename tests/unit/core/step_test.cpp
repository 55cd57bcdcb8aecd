// The execution step: clocks of a step, timers, the LCD mode sequence with
// the display on and off, interrupts and their dispatch.
#include "core_fixture.h"
#include "records/io_register.h"

namespace velnor {
namespace {

using testing::CoreMachine;

// A halted or stalled step leaves PC alone but still spends clocks. DIV and TIMA lose 4 at either
// speed, while the LCD and sound clocks lose 4 or, at double speed, 2.
TEST(Step, ClocksPerStepBySpeedAndState) {
    struct Case {
        bool halted;
        int doubleSpeed, dmaStall;
        int pcAdvance, lcdClocks, stallAfter;
    };
    // The stall is paid in LCD clocks: 8 falls to 4 at single speed but to 6 at double speed.
    const Case cases[] = {
        {true, 0, 0, 0, 4, 0},  {true, 1, 0, 0, 2, 0},  {false, 0, 0, 1, 4, 0},
        {false, 1, 0, 1, 2, 0}, {false, 0, 8, 0, 4, 4}, {false, 1, 8, 0, 2, 6},
        {false, 0, 3, 0, 4, 0},  // the stall never goes below 0
    };
    for (const Case& c : cases) {
        CoreMachine t(true);
        Machine& m = t.m();
        m.haltState = c.halted ? 2 : 0;
        m.doubleSpeed = c.doubleSpeed;
        m.dmaStall = c.dmaStall;
        m.divClock = 200;
        m.lcdClock = 200;
        m.soundClock = 200;
        m.timerEnabled = 4;
        m.timerClock = 200;
        const uint16_t pc = m.regPC;  // a NOP
        stepMachine(m);
        SCOPED_TRACE(::testing::Message() << "halted " << c.halted << " double " << c.doubleSpeed
                                          << " stall " << c.dmaStall);
        EXPECT_EQ(m.regPC, pc + c.pcAdvance);
        EXPECT_EQ(m.divClock, 196);  // DIV and TIMA run on unshifted clocks
        EXPECT_EQ(m.timerClock, 196);
        EXPECT_EQ(m.lcdClock, 200 - c.lcdClocks);
        EXPECT_EQ(m.soundClock, 200 - c.lcdClocks);
        EXPECT_EQ(m.dmaStall, c.stallAfter);
    }
}

// A pending enabled interrupt does not end HALT while ime is 0: a hundred steps leave haltState
// and PC as they were. Once ime is 1, a single step wakes, acknowledges, pushes and jumps.
TEST(Step, HaltEndsOnlyThroughDispatch) {
    CoreMachine t;
    Machine& m = t.m();
    m.regPC = 0x1234;
    m.haltState = 2;
    t.reg(IF) = 0xE5;  // vblank and timer pending
    t.reg(IE) = 0x04;
    m.ime = 0;
    for (int i = 0; i < 100; ++i) stepMachine(m);
    EXPECT_EQ(m.haltState, 2);
    EXPECT_EQ(m.regPC, 0x1234);

    m.ime = 1;
    const uint16_t sp = m.regSP;
    stepMachine(m);
    EXPECT_EQ(m.haltState, 0);
    EXPECT_EQ(m.ime, 0);
    EXPECT_EQ(m.regPC, 0x50);  // the enabled one of the two
    // Only the dispatched bit is acknowledged: 0xE5 without 0x04 is 0xE1, so vblank stays
    // requested.
    EXPECT_EQ(t.reg(IF), 0xE1);
    EXPECT_EQ(m.regSP, sp - 2);
    EXPECT_EQ(t.read(m.regSP), 0x34);
    EXPECT_EQ(t.read(m.regSP + 1), 0x12);
}

TEST(Step, DispatchTakesTheLowestEnabledBit) {
    const uint8_t pending[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x1E, 0x18};
    const uint16_t vector[] = {0x40, 0x48, 0x50, 0x58, 0x60, 0x48, 0x58};
    for (int i = 0; i < 7; ++i) {
        CoreMachine t;
        t.reg(IF) = 0xE0 | pending[i];
        t.reg(IE) = 0x1F;
        t.m().imePending = 1;
        dispatchInterrupt(t.m());
        EXPECT_EQ(t.m().regPC, vector[i]);
        EXPECT_EQ(t.m().imePending, 0);
        // x & (x - 1) drops the lowest set bit, the one served: 0x1E becomes 0x1C and the others
        // stay pending.
        EXPECT_EQ(t.reg(IF), 0xE0 | (pending[i] & (pending[i] - 1)));
    }
}

TEST(Step, EiTakesEffectAfterTheNextInstruction) {
    CoreMachine t;
    Machine& m = t.m();
    t.reg(IF) = 0xE1;
    t.reg(IE) = 0x01;
    m.imePending = 1;  // as EI leaves it
    stepMachine(m);
    EXPECT_EQ(m.ime, 1);
    EXPECT_EQ(m.regPC, 0x101);
    stepMachine(m);  // the instruction after EI runs first
    EXPECT_EQ(m.regPC, 0x40);
    // The second step ran the byte at 0x101 and then dispatched, so the pushed return address is
    // 0x102, of which this is the low byte.
    EXPECT_EQ(t.read(m.regSP), 0x02);
}

// idle(4) is 16 clocks, one count at this TAC setting. The first takes TIMA from 0xFE to 0xFF; the
// second overflows, which loads TMA instead of 0 and sets bit 2 of IF.
TEST(Step, TimaOverflowReloadsTma) {
    CoreMachine t;
    Machine& m = t.m();
    t.reg(IF) = 0xE0;
    t.reg(TMA) = 0xF0;
    t.reg(TIMA) = 0xFE;
    t.write(TAC, 0x05);  // 16 clocks per count
    t.idle(4);
    EXPECT_EQ(t.reg(TIMA), 0xFF);
    EXPECT_EQ(t.reg(IF), 0xE0);
    t.idle(4);
    EXPECT_EQ(t.reg(TIMA), 0xF0);
    EXPECT_EQ(t.reg(IF), 0xE4);
    EXPECT_EQ(m.timerClock, 16);

    t.write(TAC, 0x01);  // stopped
    // 400 clocks would be 25 counts at the earlier rate and would leave 0xF9, so an unchanged 0xF0
    // shows that the timer stands still.
    t.idle(100);
    EXPECT_EQ(t.reg(TIMA), 0xF0);
}

TEST(Step, DivCountsEvery256Clocks) {
    CoreMachine t;
    t.reg(DIV) = 0xFF;
    t.idle(64);  // the reset phase is a full period
    EXPECT_EQ(t.reg(DIV), 0x00);
    t.idle(63);
    EXPECT_EQ(t.reg(DIV), 0x00);
    t.idle(1);
    EXPECT_EQ(t.reg(DIV), 0x01);
}

TEST(Step, LcdOnFrameTiming) {
    CoreMachine t;
    Machine& m = t.m();
    // From reset: the rest of line 0's vertical blank, then 144 lines of
    // 457 clocks.
    EXPECT_EQ(t.idleUntil([&] { return m.frameCounter == 1; }), (82 + 144 * 457 + 3) / 4);
    EXPECT_EQ(t.reg(LY), 144);
    EXPECT_EQ(t.reg(STAT) & 3, 1);
    EXPECT_EQ(m.totalFrames, 1);
    // One frame of 70386 clocks is 17596.5 steps, so ten are timed to get a whole number, 175965.
    EXPECT_EQ(t.idleUntil([&] { return m.frameCounter == 11; }), 10 * 70386 / 4);
}

TEST(Step, LineSequence) {
    CoreMachine t;
    Machine& m = t.m();
    t.idleUntil([&] { return t.reg(LY) == 10 && (t.reg(STAT) & 3) == 2; });
    struct Event {
        int mode, clocks;
    };
    // The three parts make up the 457-clock line: 82 + 172 + 203. Each wait starts where the
    // previous one ended, so the order of the rows matters.
    const Event events[] = {{3, 82}, {0, 172}, {2, 203}};
    for (const Event& e : events) {
        int steps = t.idleUntil([&] { return (t.reg(STAT) & 3) == e.mode; });
        EXPECT_NEAR(steps * 4, e.clocks, 3) << "mode " << e.mode;
    }
    EXPECT_EQ(t.reg(LY), 11);
    EXPECT_EQ(m.mode3Length, 172);
}

TEST(Step, VblankInterruptAfterLy144) {
    for (bool color : {false, true}) {
        CoreMachine t(color);
        Machine& m = t.m();
        t.reg(LY) = 143;
        t.reg(STAT) = 0x80;
        m.lcdClock = 4;
        t.reg(IF) = 0xE0;
        t.idle(1);
        ASSERT_EQ(t.reg(LY), 144);
        EXPECT_EQ(m.frameCounter, 1);  // the frame ends at LY 144 already
        EXPECT_EQ(m.vblankPending, 1);
        EXPECT_EQ(t.reg(IF), 0xE0);
        const int steps = t.idleUntil([&] { return t.reg(IF) & 1; });
        // 22 clocks round up to 6 steps of 4, and 28 are exactly 7.
        EXPECT_EQ(steps, color ? 6 : 7) << "color " << color;  // 22 / 28 clocks
        EXPECT_EQ(m.vblankPending, 0);
        EXPECT_EQ(m.lastStatIrqLine, -1);
    }
}

TEST(Step, PendingWyAndWindowMarkerAtVblank) {
    CoreMachine t;
    Machine& m = t.m();
    t.reg(LY) = 143;
    t.reg(STAT) = 0x80;
    m.lcdClock = 4;
    m.pendingWy = 33;
    m.windowLineMarker = 154;
    t.idle(1);
    EXPECT_EQ(t.reg(WY), 33);
    EXPECT_EQ(m.pendingWy, -1);
    EXPECT_EQ(m.windowLineMarker, -1);
}

TEST(Step, JoypadInterruptFromTheSelectedGroup) {
    struct Case {
        uint8_t select;
        bool prevA, prevUp;
        bool raised;
    };
    // A clear bit selects a group: 0x10 reacts to A and not Up, 0x20 to Up and not A. 0x00 reacts
    // to Up as well, and 0x30, with neither group selected, still reacts to A.
    const Case cases[] = {
        {0x10, true, false, true},  {0x20, true, false, false}, {0x20, false, true, true},
        {0x10, false, true, false}, {0x00, false, true, true},  {0x30, true, false, true},
        {0x10, false, false, false},
    };
    for (const Case& c : cases) {
        CoreMachine t;
        Machine& m = t.m();
        t.write(P1, c.select);
        // Button lines are low when pressed, so prevA true stores 0, a key that was down in the
        // previous frame and is up now.
        m.prevButtonA = !c.prevA;
        m.prevButtonUp = !c.prevUp;
        t.reg(LY) = 144;
        t.reg(STAT) = 0x81;
        m.vblankPending = 1;
        m.lcdClock = 4;
        t.reg(IF) = 0xE0;
        t.idle(1);
        SCOPED_TRACE(::testing::Message() << "select " << int(c.select));
        EXPECT_EQ((t.reg(IF) & 0x10) != 0, c.raised);
        EXPECT_EQ(m.prevButtonA, m.buttonA);  // remembered for the next frame
        EXPECT_EQ(m.prevButtonUp, m.buttonUp);
    }
}

TEST(Step, StatSourcesWithinALine) {
    struct Case {
        uint8_t enable;
        int startMode;  // 0: line start next, 3: H-blank next
        bool lycMatch;
        int steps;      // until the STAT request, -1 none within 100 steps
    };
    const Case cases[] = {
        {0x20, 0, false, 1},  // mode 2 at once
        {0x08, 3, false, 1},  // mode 0 at once
        {0x40, 0, true, 9},   // coincidence 36 clocks into the line
        {0x60, 0, true, 9},   // coincidence wins over mode 2
        {0x60, 0, false, 1},  // the sources are ORed: mode 2 asks whatever LYC says
        {0x10, 0, false, -1},
    };
    for (const Case& c : cases) {
        CoreMachine t;
        Machine& m = t.m();
        t.reg(LY) = 20;
        t.reg(LYC) = c.lycMatch ? 21 : 99;
        t.reg(STAT) = static_cast<uint8_t>(0x80 | c.enable | c.startMode);
        m.lcdClock = 4;
        t.reg(IF) = 0xE0;
        SCOPED_TRACE(::testing::Message() << "enable " << int(c.enable));
        // 100 steps are 400 clocks, short of a 457-clock line, so no request from a later line can
        // be mistaken for this one's.
        EXPECT_EQ(t.idleUntil([&] { return t.reg(IF) & 2; }, 100), c.steps);
    }
}

// With LCDC bit 7 clear, frames still end every 154 * 456 = 70224 clocks and count in
// frameCounter, but not in totalFrames.
TEST(Step, LcdOffFramesEvery70224Clocks) {
    CoreMachine t;
    Machine& m = t.m();
    t.write(LCDC, 0x11);
    t.reg(IF) = 0xE0;
    EXPECT_EQ(t.idleUntil([&] { return m.frameCounter == 1; }), 70224 / 4);
    EXPECT_EQ(t.idleUntil([&] { return m.frameCounter == 2; }), 70224 / 4);
    EXPECT_EQ(m.lcdJustDisabled, 0);
    EXPECT_EQ(t.reg(LY), 0);
    EXPECT_EQ(t.reg(IF), 0xE0);  // no interrupts at all
    EXPECT_EQ(m.totalFrames, 0);

    // STAT shows mode 2 for the first 104 clocks of each 456-clock line.
    int mode2 = 0;
    // 456 steps are 1824 clocks, exactly four lines, so the starting phase does not matter and
    // mode 2 must show for 4 * 26 steps.
    for (int i = 0; i < 456; ++i) {
        t.idle(1);
        mode2 += (t.reg(STAT) & 3) == 2;
    }
    EXPECT_EQ(mode2, 4 * 104 / 4);
}

TEST(Step, LongLcdOnRunDoesNotBurstFramesWhenSwitchedOff) {
    CoreMachine t;
    Machine& m = t.m();
    // The LCD frame is 162 clocks longer than an LCD-off frame, so a long
    // run with the LCD on leaves the off-frame clock far behind.
    t.app.step.frameClock = -100000;
    t.reg(LY) = 143;
    t.reg(STAT) = 0x80;
    m.lcdClock = 4;
    t.idle(1);
    ASSERT_EQ(m.frameCounter, 1);
    t.write(LCDC, 0x11);
    EXPECT_EQ(t.idleUntil([&] { return m.frameCounter == 2; }), 70224 / 4);
}

TEST(Step, WarmupFramesAfterSwitchOn) {
    for (bool color : {false, true}) {
        CoreMachine t(color);
        Machine& m = t.m();
        t.write(LCDC, 0x11);
        t.idle(10);
        const int frames = m.frameCounter;
        t.write(LCDC, 0x91);
        EXPECT_EQ(m.lcdWarmupFrames, color ? 1 : 4);
        // Line 0 starts with a 350-clock mode 2.
        EXPECT_EQ(t.idleUntil([&] { return m.frameCounter == frames + 1; }),
                  (350 + 172 + 203 + 143 * 457) / 4);
        // The first frame has passed above. The loop then counts one frame per round until the
        // warm-up count is 0, so color, with 1, never enters it.
        int vblanks = 1;
        while (m.lcdWarmupFrames != 0) {
            t.idleUntil([&] { return m.frameCounter == frames + vblanks + 1; });
            ++vblanks;
        }
        EXPECT_EQ(vblanks, color ? 1 : 4) << "color " << color;
    }
}

TEST(Step, DrawnFrameRule) {
    struct Case {
        int totalFrames, frameSkip;
        bool speedup, speedupSkip;
        bool drawn;
    };
    // frameSkip 2 draws frame 3 and not 4, one in three. With speedup and its skip setting both
    // on, 10 is drawn and 9 is not, although 9 is divisible by 3, so the speedup rule replaces the
    // plain one.
    const Case cases[] = {
        {0, 0, false, false, true}, {7, 0, false, false, true}, {3, 2, false, false, true},
        {4, 2, false, false, false}, {10, 2, true, true, true}, {9, 2, true, true, false},
        {9, 2, true, false, true},  {20, 0, false, true, true},
    };
    for (const Case& c : cases) {
        CoreMachine t;
        t.m().totalFrames = c.totalFrames;
        t.app.settings.frameSkip = c.frameSkip;
        t.app.speedupActive = c.speedup;
        t.app.settings.speedupSkipFrames = c.speedupSkip;
        EXPECT_EQ(isDrawnFrame(t.m()), c.drawn) << c.totalFrames << " skip " << c.frameSkip;
    }
}

// Each step takes 4 from the timer: 8 leaves 4 and the receive state stands, then 0 resets the
// state and reloads the timer for the next timeout.
TEST(Step, SgbReceiverTimeoutRepeats) {
    CoreMachine t;
    SgbState& sgb = t.app.sgb;
    sgb.superGbActive = 1;
    sgb.sgbTimer = 8;
    sgb.sgbReceiveState = 3;
    t.idle(1);
    EXPECT_EQ(sgb.sgbReceiveState, 3);
    t.idle(1);
    EXPECT_EQ(sgb.sgbReceiveState, 0);
    EXPECT_EQ(sgb.sgbTimer, 66666);
}

}  // namespace
}  // namespace velnor
