#include "core/step.h"

#include <algorithm>

#include "cart/mappers.h"
#include "core/bus.h"
#include "core/cpu_decode.h"
#include "core/event_deadline.h"
#include "core/halted_steps.h"
#include "core/lcd_modes.h"
#include "core/serial.h"
#include "records/io_register.h"
#include "sound/sound.h"
#include "video/renderer.h"

namespace velnor {

namespace {

[[gnu::noinline]] void sgbTimerStep(MachineShared& shared) {
    SgbState& sgb = shared.sgb;
    sgb.sgbTimer -= shared.step.stepClocks;
    if (sgb.sgbTimer > 0) return;
    // A packet not finished in time is dropped and the receiver waits for
    // the next reset pulse; this repeats until the receiver stops the timer.
    sgb.sgbReceiveState = 0;
    sgb.sgbTimer = kSgbReceiveTimeout;
}

// Inline: it runs on every step.
[[gnu::always_inline]] inline void timerStep(Machine& m, int32_t clocks) {
    uint8_t* mem = m.memory;
    m.divClock -= clocks;
    if (m.divClock <= 0) {
        mem[DIV] += 1;
        m.divClock += 256;
    }
    if (!m.timerEnabled) return;
    m.timerClock -= clocks;
    if (m.timerClock > 0) return;
    mem[TIMA] += 1;
    if (mem[TIMA] == 0) {
        mem[TIMA] = mem[TMA];
        requestInterrupt(m, IntTimer);
    }
    m.timerClock += m.timerPeriod;
}

[[gnu::noinline]] void delayedLineDue(Machine& m) { lineDrawingDue(m); }

// The countdown runs on most steps of a line; only its end (the line's
// drawing, with its many saved registers) is out of line.
inline void delayedLineStep(Machine& m, int32_t clocks) {
    if (m.shared->sgb.sgbMaskMode != SgbMaskOff) return;
    m.lineRenderDelay -= clocks;
    if (m.lineRenderDelay <= 0) delayedLineDue(m);
}

}  // namespace

namespace {

// Out of line: the halted steps before the next event, taken at once.
[[gnu::noinline]] int32_t skipHaltedSteps(Machine& m, int32_t clocks, int32_t limit) {
    // In a frame run nothing looks between two steps, so the skip may go on
    // through the LCD events that request nothing.
    if (m.shared->step.deferSamples) return takeHaltedStretch(m, clocks, limit);
    const int32_t steps = std::min(haltedStepsBeforeEvent(m, clocks), limit);
    if (steps > 0) takeHaltedSteps(m, steps, clocks);
    return steps;
}

}  // namespace

bool isDrawnFrame(const Machine& m) {
    const MachineShared& shared = *m.shared;
    int skip = (shared.speedupActive && shared.settings.speedupSkipFrames) ? 9 : shared.settings.frameSkip;
    return m.totalFrames % (skip + 1) == 0;
}

namespace {

// What the clocks of a step advance: the timers, the LCD modes, serial,
// the delayed line and STAT interrupt, and the sound.
[[gnu::always_inline]] inline void advanceClocks(Machine& m, int32_t clocks, int32_t unscaled) {
    MachineShared& shared = *m.shared;
    uint8_t* mem = m.memory;
    if (shared.sgb.superGbActive && shared.sgb.sgbTimer != 0) sgbTimerStep(shared);

    timerStep(m, unscaled);

    if (m.lcdEnabled) {
        shared.step.frameClock -= clocks;
        m.lcdClock -= clocks;
        if (m.lcdClock <= 0) lcdModeEvent(m);
    } else {
        lcdOffStep(m);
    }

    // A transfer waiting for an external clock with no device to give it
    // does not count; it is left out here, as it waits in so many games.
    const uint8_t serialControl = mem[SC];
    if ((serialControl & 0x80) && ((serialControl & 1) || shared.serial.externalDevice != 0))
        serialStep(m);

    if (m.lineRenderDelay != 0) delayedLineStep(m, clocks);

    if (m.statIrqDelay != 0) {
        m.statIrqDelay -= clocks;
        if (m.statIrqDelay <= 0) {
            m.statIrqDelay = 0;
            requestInterrupt(m, IntStat);
        }
    }

    m.soundClock -= clocks;
    if (m.soundClock <= 0) {
        m.soundClock += shared.sound.cyclesPerSample;
        // In a frame run the sample waits with the others due (their
        // order kept); a single step makes it now.
        if (shared.step.deferSamples) shared.step.samplesDue += 1;
        else soundSampleStep(m);
    }
}

// The end of every step: a requested and enabled interrupt is taken, and
// an EI of the step before takes effect.
[[gnu::always_inline]] inline void finishStep(Machine& m) {
    uint8_t* mem = m.memory;
    if (m.ime == 1 && (mem[IF] & mem[IE] & 0x1F) != 0) dispatchInterrupt(m);

    if (m.imePending) {
        m.ime = 1;
        m.imePending = 0;
    }
}

// The step itself, inlined into both entry points: the loop of a whole
// frame then keeps the machine's pointers in registers from step to step.
[[gnu::always_inline]] inline int stepOnce(Machine& m, int maxSteps) {
    MachineShared& shared = *m.shared;
    int steps = 1;

    if (shared.link.linkByteWaiting) serialLinkPickup(m);

    int32_t unscaled, clocks;
    if (m.haltState == HaltHalted || m.dmaStall != 0) {
        unscaled = 4;
        clocks = 4 >> m.doubleSpeed;
        if (m.dmaStall != 0) {
            m.dmaStall -= clocks;
            if (m.dmaStall < 0) m.dmaStall = 0;
        } else if (!shared.step.singleStep && maxSteps > 1) {
            steps += skipHaltedSteps(m, clocks, maxSteps - 1);
        }
    } else {
        uint8_t opcode;
        unscaled = cpu::decodeInstruction<false>(m, m, opcode);
        shared.step.currentOpcode = opcode;
        clocks = unscaled >> m.doubleSpeed;
    }
    shared.step.stepClocksUnscaled = unscaled;
    shared.step.stepClocks = clocks;
    advanceClocks(m, clocks, unscaled);
    finishStep(m);
    return steps;
}

}  // namespace

int stepMachine(Machine& m, int maxSteps) { return stepOnce(m, maxSteps); }

namespace {

// An instruction fetched from the registers (0xFF00-0xFF7F, the operands
// included) reads the counters' bytes.
[[gnu::always_inline]] inline bool fetchesFromRegisters(uint16_t pc) {
    return static_cast<unsigned>(pc - 0xFEFE) < 0x82u;
}

// The budget of the steps to come: 0 (ordinary steps) while the CPU is
// halted or stalled, a link byte waits, or the end of the next step takes
// an interrupt or an EI's effect; otherwise the distance to the nearest
// event.
int32_t runBudget(const Machine& m) {
    if (m.haltState != HaltRunning || m.dmaStall != 0 || m.shared->link.linkByteWaiting ||
        m.imePending != 0)
        return 0;
    if (m.ime == 1 && (m.memory[IF] & m.memory[IE] & 0x1F) != 0) return 0;
    return eventBudget(m);
}

// The ordinary end of an instruction's step under the event deadline: the
// counters take the lag and then the step's clocks, the interrupt test, and
// the budget asked again.
[[gnu::always_inline]] inline void eventStep(Machine& m, int32_t unscaled) {
    StepValues& step = m.shared->step;
    const int32_t clocks = unscaled >> m.doubleSpeed;
    step.stepClocksUnscaled = unscaled;
    step.stepClocks = clocks;
    catchUpLag(m);
    advanceClocks(m, clocks, unscaled);
    finishStep(m);
    setEventBudget(step, runBudget(m));
}

// Out of line for the run below, so that its loop stays small.
[[gnu::noinline]] void runEventStep(Machine& m, int32_t unscaled) { eventStep(m, unscaled); }

// A step under the event deadline outside a run of instructions: the step on
// which an event falls, and every step that is not a running instruction, is
// the ordinary one, with the counters brought up to date first.
[[gnu::always_inline]] inline int deadlineStep(Machine& m) {
    MachineShared& shared = *m.shared;
    StepValues& step = shared.step;
    if (m.haltState != HaltRunning || m.dmaStall != 0 || shared.link.linkByteWaiting ||
        fetchesFromRegisters(m.regPC)) [[unlikely]] {
        syncCounters(m);
        if (fetchesFromRegisters(m.regPC)) makeDueSamples(m);
        return stepOnce(m, kNoStepLimit);
    }
    uint8_t opcode;
    const int32_t unscaled = cpu::decodeInstruction<false>(m, m, opcode);
    step.currentOpcode = opcode;
    const int32_t clocks = unscaled >> m.doubleSpeed;
    if (clocks >= step.eventBudget) {
        eventStep(m, unscaled);
        return 1;
    }
    // Only with a watch on the machine (which sees the registers in the
    // machine), between two events.
    step.stepClocksUnscaled = unscaled;
    step.stepClocks = clocks;
    step.eventBudget -= clocks;
    finishStep(m);
    return 1;
}

// Instructions between two events, with the CPU registers in locals: an
// instruction that ends before the nearest event only lowers the budget
// (the lag grows with it); the interrupt test and the other checks
// of the step are left out, as nothing that changes them happens without
// ending the run (endInstructionRun). The run stops, the registers written
// back, when the frame ends, the budget is gone, the speed changes, or the
// next instruction would be fetched from the registers. Returns the steps
// taken. One copy per speed (Shift: doubleSpeed).
// GCC would otherwise pack the copied registers into vector registers and
// unpack them on every instruction (7% more host instructions on the
// games).
template <int Shift>
[[gnu::optimize("no-tree-slp-vectorize")]] int64_t instructionRun(Machine& m) {
    StepValues& step = m.shared->step;
    cpu::CpuRegisters c;
    // The budget too is kept in the copy (cpu::outOfLine).
    cpu::loadRegisters(c, m);
    int64_t steps = 0;
    for (;;) {
        uint8_t opcode;
        const int32_t unscaled = cpu::decodeInstruction<true>(m, c, opcode);
        const int32_t clocks = unscaled >> Shift;
        // Unsigned: a budget taken away (0) and an instruction left to the
        // ordinary step (kLeaveRun) both fail the test.
        if (static_cast<uint32_t>(clocks) < static_cast<uint32_t>(c.budget)) [[likely]] {
            ++steps;
            c.budget -= clocks;
            continue;
        }
        if (unscaled == cpu::kLeaveRun) break;
        ++steps;
        cpu::storeRegisters(m, c);
        step.currentOpcode = opcode;
        runEventStep(m, unscaled);
        if (m.frameCounter > 0 || m.framesReady != 0 || step.eventBudget == 0 ||
            m.doubleSpeed != Shift)
            return steps;
        cpu::loadRegisters(c, m);
    }
    cpu::storeRegisters(m, c);
    return steps;
}

}  // namespace

int64_t stepMachineUntilFrame(Machine& m) {
    int64_t steps = 0;
    StepValues& step = m.shared->step;
    if (step.singleStep) {
        while (m.frameCounter <= 0 && m.framesReady == 0) steps += stepOnce(m, kNoStepLimit);
        return steps;
    }
    setEventBudget(step, 0);
    step.deferSamples = true;
    findDirectPages(m);
    while (m.frameCounter <= 0 && m.framesReady == 0) {
        // A watch sees the registers in the machine: no run for it.
        if (step.eventBudget > 0 && m.watchHook == nullptr && !fetchesFromRegisters(m.regPC))
            steps += m.doubleSpeed ? instructionRun<1>(m) : instructionRun<0>(m);
        else
            steps += deadlineStep(m);
    }
    syncCounters(m);
    step.deferSamples = false;
    makeDueSamples(m);
    clearDirectPages(m);
    return steps;
}

void dispatchInterrupt(Machine& m) {
    uint8_t* mem = m.memory;
    m.imePending = 0;
    m.ime = 0;
    m.haltState = HaltRunning;
    m.regSP = static_cast<uint16_t>(m.regSP - 1);
    storeByte(m, m.regSP, static_cast<uint8_t>(m.regPC >> 8));
    // The CPU takes the pending bits right after the high-byte push: that
    // push may have written IE (SP at 0x0000) or IF (SP at 0xFF10) and
    // left no requested bit, and the CPU then jumps to 0x0000, the vector
    // of no interrupt, with IF unchanged. The low-byte push comes too late
    // to change the choice; a low byte written into IF (SP at 0xFF11)
    // stays as written.
    const uint8_t pending = mem[IF] & mem[IE] & 0x1F;
    uint16_t vector = 0x0000;
    for (int bit = 0; bit < 5; ++bit) {
        if (pending & (1 << bit)) {
            mem[IF] &= static_cast<uint8_t>(~(1 << bit));
            vector = static_cast<uint16_t>(0x40 + bit * 8);
            break;
        }
    }
    m.regSP = static_cast<uint16_t>(m.regSP - 1);
    storeByte(m, m.regSP, static_cast<uint8_t>(m.regPC));
    m.regPC = vector;
}

}  // namespace velnor
